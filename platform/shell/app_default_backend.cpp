#include "shell/app.h"
#include "shell/backend.h"

namespace platform::shell {

// Kept apart so that only programs that build on the linked-in backend need one.
Result<App> AppBuilder::build(Context context) {
    return build(std::move(context), make_default_backend());
}

}  // namespace platform::shell
