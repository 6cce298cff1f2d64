#pragma once
// Absolute http and https addresses in the URL standard's normalised form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr::bridge {

struct HttpUrl {
    std::string text;                        // normalised, without user name and password
    std::string scheme;                      // "http" or "https"
    std::string host;                        // lower case
    std::uint16_t port = 0;                  // the given port or the scheme's default
    std::optional<std::string> credentials;  // "user:password", percent-decoded
};

// Nothing when `text` is not an absolute address with the scheme http or https. Normalised:
// lower-case scheme and host, no default port, "/" for an empty path, dot segments resolved,
// spaces, quotes, angle brackets, controls and non-ASCII bytes of path, query and fragment
// percent-encoded.
std::optional<HttpUrl> parse_http_url(std::string_view text);

// Whether credentials may follow a redirect from `from` to `to`: same scheme, host and port.
bool same_authority(const HttpUrl& from, const HttpUrl& to);

}  // namespace zr::bridge
