/*
 * Chooses GDK's backend list from the environment. A GDK_BACKEND set by the user wins, and a
 * missing or empty DISPLAY leaves GDK to choose. Otherwise X11 goes first, with any other backend
 * after it.
 */
#include "shell/gtk/display_backend.h"

#include <glib.h>

namespace platform::shell::gtk {

std::optional<std::string> allowed_gdk_backends(const EnvironmentLookup& environment) {
    if (environment("GDK_BACKEND")) {
        return std::nullopt;
    }
    std::optional<std::string> display = environment("DISPLAY");
    if (!display || display->empty()) {
        return std::nullopt;
    }
    return "x11,*";
}

std::optional<std::string> process_environment(std::string_view name) {
    const char* value = g_getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform::shell::gtk
