/*
 * Compresses one asset with brotli into a buffer sized for the worst case, then trims it to the
 * bytes written. Data that is already compressed media gets the lower quality, and sfnt fonts use
 * brotli's font mode.
 */
#include "compression.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

#include "assets/mime.h"

namespace zr::embed {

std::string compress_block(std::string_view bytes) {
    const bool media = assets::is_compressed_media(bytes);
    const bool font = assets::mime_from_content(bytes) == "application/font-sfnt";
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    const int ok =
        BrotliEncoderCompress(media ? media_quality : text_quality, BROTLI_DEFAULT_WINDOW,
                              font ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC, bytes.size(),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
    if (ok != BROTLI_TRUE) {
        throw std::runtime_error("brotli compression failed");
    }
    // size was the buffer capacity going in and is the stream length coming out.
    out.resize(size);
    return out;
}

}  // namespace zr::embed
