#pragma once
// Monitors and the default window icon, from GDK.

#include <gdk/gdk.h>

#include <optional>

#include "shell/geometry.h"

namespace platform::shell::gtk {

// The monitor whose full rectangle (physical pixels = logical pixels x scale) contains the
// point, if any.
std::optional<MonitorRect> monitor_containing(std::int32_t x, std::int32_t y);

// Sets the icon of every window that has none of its own.
void set_default_window_icon(const Image& image);

}  // namespace platform::shell::gtk
