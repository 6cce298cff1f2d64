#pragma once
// Pictures in the form StatusNotifierItem hosts read: ARGB32 pixels in network byte order.

#include <gio/gio.h>

#include <cstdint>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"

namespace platform::status_notifier {

// A R G B bytes per pixel, rows top to bottom; an error when the pixels do not fill the size.
shell::Result<std::vector<std::uint8_t>> argb32_network_order(const shell::Image& image);

// An a(iiay) value holding the one picture (floating).
GVariant* icon_pixmap_variant(const shell::Image& image, const std::vector<std::uint8_t>& argb);

}  // namespace platform::status_notifier
