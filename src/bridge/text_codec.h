#pragma once
// Byte-level text conversions used by the HTTP command.

#include <string>
#include <string_view>

namespace zr::bridge {

// Standard alphabet, padded with "=", no line breaks.
std::string base64_encode(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%XX" sequences decoded to their bytes; a "%" without two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// ASCII letters in lower case, every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zr::bridge
