#pragma once
// Which of GDK's backends the program opens its display with. The window rules need X11: GTK 3 on
// Wayland cannot keep a window above the others, out of the taskbar or at a position of its
// choosing, and never tells that a window was minimised. So wherever the session offers an X
// server (XWayland beside a Wayland compositor), the program runs as an X11 client.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::shell::gtk {

// A variable of the environment: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The list for gdk_set_allowed_backends: X11 first when DISPLAY names an X server, and any other
// backend after it should that server not answer. Nothing, to leave GDK's own order, when the
// user chose with GDK_BACKEND or when there is no X server to prefer.
std::optional<std::string> allowed_gdk_backends(const EnvironmentLookup& environment);

// The process's own environment.
std::optional<std::string> process_environment(std::string_view name);

}  // namespace platform::shell::gtk
