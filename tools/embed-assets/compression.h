#pragma once

#include <string>
#include <string_view>

namespace zr::embed {

// Brotli quality for text and fonts, and for data that is stored compressed already: the top
// quality gains next to nothing on media but costs seconds per megabyte.
inline constexpr int text_quality = 11;
inline constexpr int media_quality = 9;

// The brotli stream of `bytes`. The same bytes always give the same stream.
std::string compress_block(std::string_view bytes);

}  // namespace zr::embed
