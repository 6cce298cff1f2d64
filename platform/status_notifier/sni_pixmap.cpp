/*
 * Converts a shell::Image's RGBA bytes into the ARGB32 byte order that tray hosts read, and wraps
 * them in an a(iiay) value.
 */
#include "status_notifier/sni_pixmap.h"

#include <string>

namespace platform::status_notifier {

shell::Result<std::vector<std::uint8_t>> argb32_network_order(const shell::Image& image) {
    // The product is computed in 64 bits so that large sizes cannot wrap before the size check.
    std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (image.rgba.size() != pixels * 4) {
        return shell::make_error("the tray picture has " + std::to_string(image.rgba.size()) +
                                 " bytes for " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + " pixels");
    }
    std::vector<std::uint8_t> argb(image.rgba.size());
    // Each pixel's alpha moves to the front: R,G,B,A = 10,20,30,255 becomes 255,10,20,30.
    for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
        argb[at] = image.rgba[at + 3];
        argb[at + 1] = image.rgba[at];
        argb[at + 2] = image.rgba[at + 1];
        argb[at + 3] = image.rgba[at + 2];
    }
    return argb;
}

GVariant* icon_pixmap_variant(const shell::Image& image, const std::vector<std::uint8_t>& argb) {
    GVariantBuilder pictures;
    g_variant_builder_init(&pictures, G_VARIANT_TYPE("a(iiay)"));
    // An empty picture, which comes only from a zero width or height, gives an array with no
    // entries.
    if (!argb.empty()) {
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pictures, "(ii@ay)", static_cast<gint32>(image.width),
                              static_cast<gint32>(image.height), bytes);
    }
    return g_variant_builder_end(&pictures);
}

}  // namespace platform::status_notifier
