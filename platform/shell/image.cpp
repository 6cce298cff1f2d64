/*
 * Decodes PNG bytes with libpng's simplified API. It reads the header from memory, asks for RGBA
 * output, sizes the buffer from the header and then finishes the read.
 */
#include "shell/image.h"

#include <png.h>

#include "ownership/ownership.h"

namespace platform::shell {

Result<Image> decode_png(std::string_view bytes) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&header, bytes.data(), bytes.size()) == 0) {
        return make_error(std::string("not a PNG image: ") + header.message);
    }
    // Frees libpng's read state on each return from here on, the damaged-image error included.
    ownership::Owned<png_image, png_image_free> guard(&header);
    header.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = header.width;
    image.height = header.height;
    // The size depends on the format set just above: RGBA is four bytes a pixel, so a 2 by 3 image
    // takes 24 bytes.
    image.rgba.resize(PNG_IMAGE_SIZE(header));
    // A row stride of 0 lets libpng lay the rows out packed, one after another.
    if (png_image_finish_read(&header, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        return make_error(std::string("damaged PNG image: ") + header.message);
    }
    return image;
}

}  // namespace platform::shell
