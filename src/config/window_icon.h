#pragma once
// The default icon of every window that sets none of its own.

#include <optional>
#include <string_view>

#include "shell/geometry.h"

namespace zr::config {

// The PNG embedded from icons/128x128.png, or empty when the source tree has no such file.
std::string_view embedded_window_icon_png();

// The picture of `png`; none when it is empty or cannot be decoded. Nothing is reported: a
// window without an icon is no failure.
std::optional<platform::shell::Image> window_icon(std::string_view png);

}  // namespace zr::config
