#pragma once

#include <string>
#include <string_view>

namespace zr::assets {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it does not
// start with one.
std::size_t utf8_sequence_length(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD, as the Unicode
// standard recommends for lossy decoding.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace zr::assets
