#include "app/generated_context.h"
#include "app/startup_thread.h"
#include "assets/asset_table.h"

namespace zr::app {

// The table is the one the program links in: the page assets, or a test build's fixture tree.
platform::shell::Context context_thread_body() {
    return generated_context(assets::embedded_table());
}

}  // namespace zr::app
