/*
 * Hands back GLib's user configuration folder as a path.
 */
#include "shell/paths.h"

#include <glib.h>

namespace platform::shell {

std::filesystem::path user_config_folder() {
    return g_get_user_config_dir();
}

}  // namespace platform::shell
