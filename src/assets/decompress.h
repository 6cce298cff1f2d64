#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zr::assets {

// How many compressed bytes the decoder is handed at a time.
inline constexpr std::size_t decode_chunk_size = 4096;

// Decompresses one brotli stream whole into a fresh buffer whose first capacity is the
// compressed length. Nothing when the data is damaged, truncated or followed by stray bytes.
std::optional<std::string> decompress(std::string_view compressed);

}  // namespace zr::assets
