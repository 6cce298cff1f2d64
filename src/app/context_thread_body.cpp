#include "app/startup_thread.h"
#include "assets/asset_table.h"
#include "config/generated_context.h"

namespace zr::app {

// The table is the one the program links in: the page assets, or a test build's fixture tree.
platform::shell::Context context_thread_body() {
    return config::generated_context(assets::embedded_table());
}

}  // namespace zr::app
