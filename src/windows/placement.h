#pragma once
// Where the mini window opens next to the tray icon: pure arithmetic in physical pixels.

#include <cstdint>
#include <functional>
#include <optional>

#include "shell/geometry.h"

namespace zr::windows {

// The monitor whose full rectangle contains a point, if any.
using MonitorAt =
    std::function<std::optional<platform::shell::MonitorRect>(std::int32_t x, std::int32_t y)>;

struct MiniPlacement {
    platform::shell::ScreenRect icon;                    // the tray icon, physical or logical
    std::optional<double> scale;                         // the mini window's, when it could be read
    std::optional<platform::shell::PhysicalSize> outer;  // the mini window's outer size
};

// Centred over or under the icon, kept off the monitor's edges, above the icon when it lies in
// the lower half of its monitor.
platform::shell::PhysicalPosition place_mini_window(const MiniPlacement& placement,
                                                    const MonitorAt& monitor_at);

// A double as a 32-bit integer: cut toward zero, held at the range's limits, NaN as 0.
std::int32_t saturate_toward_zero(double value);
// Nearest whole number, halves away from zero, then held to 32 bits as above.
std::int32_t round_to_pixel(double value);

}  // namespace zr::windows
