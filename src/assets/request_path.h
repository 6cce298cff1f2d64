#pragma once
// From a page's request address to the path of the asset it asks for.

#include <string>
#include <string_view>

namespace zr::assets {

// The origin the pages are served from.
inline constexpr std::string_view default_origin = "zentrova://app.localhost";

// Replaces every "%XX" with the byte it encodes; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The decoded path of `address` below `origin`: cut at the first "?" or "#", empty for an
// address at another origin, one trailing "/" dropped, percent-decoded with ill-formed UTF-8
// replaced by U+FFFD. Keeps the leading "/".
std::string request_path(std::string_view address, std::string_view origin = default_origin);

}  // namespace zr::assets
