/*
 * Queries GDK's monitors and sets the default window icon. Monitor rectangles are returned in
 * device pixels, with each logical coordinate multiplied by that monitor's scale factor.
 */
#include "shell/gtk/screen.h"

#include <gtk/gtk.h>

#include "ownership/ownership.h"

namespace platform::shell::gtk {

using ownership::BytesPtr;
using ownership::GObjectPtr;

std::optional<MonitorRect> monitor_containing(std::int32_t x, std::int32_t y) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        int scale = gdk_monitor_get_scale_factor(monitor);
        MonitorRect rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
        // Bounds are half-open: on a 1920-wide monitor at x 0, x 1919 is inside and x 1920 is not.
        // The first monitor that contains the point is returned.
        if (x >= rect.x && y >= rect.y && x - rect.x < rect.width && y - rect.y < rect.height) {
            return rect;
        }
    }
    return std::nullopt;
}

void set_default_window_icon(const Image& image) {
    // An image with a zero side, or with a byte count other than width × height × 4, is ignored
    // and the icon is left unchanged.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return;
    }
    BytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    // The pixbuf is 8-bit RGB with alpha, with rows packed at width × 4 bytes.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
    gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace platform::shell::gtk
