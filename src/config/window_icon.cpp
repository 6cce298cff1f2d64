#include "config/window_icon.h"

#include "shell/image.h"

#if ZR_HAS_WINDOW_ICON
namespace zr::embedded {
std::string_view window_icon_png();
}  // namespace zr::embedded
#endif

namespace zr::config {

std::string_view embedded_window_icon_png() {
#if ZR_HAS_WINDOW_ICON
    return zr::embedded::window_icon_png();
#else
    return {};
#endif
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
