#pragma once
// Address checks of the shell: what counts as the local origin and where a navigation may go.

#include <string_view>

namespace platform::shell::gtk {

// Scheme and host exactly those of the local origin, no port, no user information.
bool is_local_origin(std::string_view uri);

// An http or https address with a host: one the user's browser can open.
bool is_web_address(std::string_view uri);

enum class NavigationVerdict {
    stay,          // the local origin: the window loads it
    open_browser,  // http or https elsewhere: the user's default browser gets it
    drop,          // anything else: nothing happens
};

NavigationVerdict classify_navigation(std::string_view uri);

}  // namespace platform::shell::gtk
