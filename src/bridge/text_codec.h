#pragma once
// Byte-level text conversions used by the HTTP command (percent-decoding and lossy UTF-8 are
// the asset server's: assets/request_path.h, assets/utf8.h).

#include <string>
#include <string_view>

namespace zr::bridge {

// Standard alphabet, padded with "=", no line breaks.
std::string base64_encode(std::string_view bytes);

// ASCII letters in lower case, every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zr::bridge
