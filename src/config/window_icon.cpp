/*
 * Supplies the embedded window icon PNG and decodes it into a shell image, giving none instead of
 * an error when nothing usable is there.
 */
#include "config/window_icon.h"

#include "embedded/window_icon_png.h"
#include "shell/image.h"

namespace zr::config {

std::string_view embedded_window_icon_png() {
    return zr::embedded::window_icon_png();
}

std::optional<platform::shell::Image> window_icon(std::string_view png) {
    if (png.empty()) {
        return std::nullopt;
    }
    platform::shell::Result<platform::shell::Image> decoded = platform::shell::decode_png(png);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded).value();
}

}  // namespace zr::config
