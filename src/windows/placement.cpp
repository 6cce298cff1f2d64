/*
 * Computes the mini window's physical position from the tray icon rectangle. Logical icon
 * coordinates are first scaled to physical pixels. The monitor under the icon's top-left corner
 * gives the horizontal bounds and the vertical middle; without one, a monitor 1920 wide starting
 * at 0 is assumed. The result is rounded and held to 32-bit pixels.
 */
#include "windows/placement.h"

#include <cmath>
#include <limits>

namespace zr::windows {
namespace {

namespace shell = platform::shell;

constexpr double mini_width = 340;
constexpr double mini_height = 124;
constexpr double margin = 6;
constexpr double assumed_monitor_width = 1920;
constexpr double assumed_monitor_middle = 540;

struct Span {
    double left;
    double width;
    double middle;
};

Span monitor_span(const std::optional<shell::MonitorRect>& monitor) {
    if (!monitor) {
        return {0, assumed_monitor_width, assumed_monitor_middle};
    }
    return {static_cast<double>(monitor->x), static_cast<double>(monitor->width),
            monitor->y + monitor->height * 0.5};
}

}  // namespace

std::int32_t saturate_toward_zero(double value) {
    using limits = std::numeric_limits<std::int32_t>;
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= limits::min()) {
        return limits::min();
    }
    if (value >= limits::max()) {
        return limits::max();
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t round_to_pixel(double value) {
    return saturate_toward_zero(std::round(value));
}

shell::PhysicalPosition place_mini_window(const MiniPlacement& placement,
                                          const MonitorAt& monitor_at) {
    double s = placement.scale.value_or(1.0);
    // Only a logical icon rectangle is scaled. Example: x 100 at scale 1.5 becomes 150, while a
    // physical rectangle is used as is.
    double k = placement.icon.logical ? s : 1.0;
    double x = placement.icon.x * k;
    double y = placement.icon.y * k;
    double w = placement.icon.width * k;
    double h = placement.icon.height * k;
    double window_width = placement.outer ? placement.outer->width : mini_width * s;
    double window_height = placement.outer ? placement.outer->height : mini_height * s;

    Span monitor = monitor_span(monitor_at(saturate_toward_zero(x), saturate_toward_zero(y)));
    double m = margin * s;

    double centred = (x + w * 0.5) - window_width * 0.5;
    double right_limit = ((monitor.width + monitor.left) - window_width) - m;
    double left_limit = monitor.left + m;
    // fmin and fmax skip a NaN operand; the left limit wins on a narrow monitor.
    double left = std::fmax(left_limit, std::fmin(centred, right_limit));
    // Example at scale 1: a monitor at y 0 with height 1080 has middle 540. An icon at y 1040 lies
    // below the middle, so the window goes above it at 1040 - 124 - 6 = 910.
    double top = monitor.middle < y ? (y - window_height) - m : (y + h) + m;
    return {round_to_pixel(left), round_to_pixel(top)};
}

}  // namespace zr::windows
