/*
 * Parses an absolute http or https address into an HttpUrl. It cleans the raw text,
 * percent-encodes the parts after the authority by hand, and hands the result to libcurl's URL
 * parser with unsupported schemes allowed. The scheme, host and port are then read back from the
 * handle and checked. The handle is changed in place: the host is lower-cased and the user name
 * and password are taken out before the normalised text is read. Each curl string is read through
 * get_part, which copies it into a std::string and passes the curl buffer to CurlString.
 */
#include "bridge/http_url.h"

#include <charconv>
#include <cstdint>

#include "assets/request_path.h"
#include "bridge/text_codec.h"
#include "net/curl.h"

namespace zr::bridge {
namespace {

using net::CurlString;
using net::CurlUrl;

// Characters percent-encoded in each part besides controls, space and non-ASCII bytes.
constexpr std::string_view path_extra = "\"<>`{}";
constexpr std::string_view query_extra = "\"<>'";
constexpr std::string_view fragment_extra = "\"<>`";

// Bytes 0x00 to 0x20 are the C0 controls and space. The unsigned cast keeps bytes 0x80 and above,
// which are negative as signed char, out of this range.
bool is_c0_or_space(char c) {
    return static_cast<std::uint8_t>(c) <= 0x20;
}

// Leading and trailing controls and spaces go, tabs and line breaks anywhere.
std::string strip(std::string_view text) {
    while (!text.empty() && is_c0_or_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_c0_or_space(text.back())) {
        text.remove_suffix(1);
    }
    std::string out;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// A control or space (0x00..0x20), DEL or a non-ASCII byte (0x7F and above), or a byte listed in
// extra, becomes '%' and two upper-case hex digits; a space gives "%20" and byte 0xC3 gives "%C3".
// A '%' in the text is copied as is, so existing escapes are not encoded twice.
void append_encoded(std::string& out, std::string_view part, std::string_view extra) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (char c : part) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte <= 0x20 || byte >= 0x7F || extra.find(c) != std::string_view::npos) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

// Encodes path, query and fragment; scheme and authority are left to the parser.
std::string encode_after_authority(std::string_view text) {
    // Without "://" the text is passed on unchanged and the curl parser decides.
    std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string(text);
    }
    std::size_t path_start = text.find_first_of("/?#", scheme_end + 3);
    if (path_start == std::string_view::npos) {
        return std::string(text);
    }
    std::string out(text.substr(0, path_start));
    std::string_view rest = text.substr(path_start);
    // The fragment is split off first, so a '?' after '#' stays in the fragment. When there is no
    // '#', substr with npos takes the whole rest.
    std::size_t hash = rest.find('#');
    std::string_view before_fragment = rest.substr(0, hash);
    std::size_t question = before_fragment.find('?');
    // With no '?', substr(0, npos) gives all of before_fragment as the path.
    append_encoded(out, before_fragment.substr(0, question), path_extra);
    if (question != std::string_view::npos) {
        out += '?';
        append_encoded(out, before_fragment.substr(question + 1), query_extra);
    }
    if (hash != std::string_view::npos) {
        out += '#';
        append_encoded(out, rest.substr(hash + 1), fragment_extra);
    }
    return out;
}

// Gives nothing both when curl reports an error, for example for a part the address lacks, and
// when it hands back no string.
std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    CurlString owned(raw);
    return std::string(owned.get());
}

// Takes user name and password out of the address.
std::optional<std::string> take_credentials(CURLU* url) {
    // Both parts are read before either is cleared. An address with only a user name still yields
    // "user:", and one with only a password yields ":password".
    auto user = get_part(url, CURLUPART_USER);
    auto password = get_part(url, CURLUPART_PASSWORD);
    if (!user && !password) {
        return std::nullopt;
    }
    // Setting a part to nullptr clears it in libcurl, so the normalised text read later carries no
    // credentials.
    curl_url_set(url, CURLUPART_USER, nullptr, 0);
    curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
    return assets::percent_decode(user.value_or("")) + ":" +
           assets::percent_decode(password.value_or(""));
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view text) {
    net::ensure_curl_initialized();
    CurlUrl url(curl_url());
    // Stripping runs before encoding, so a trailing space is removed rather than turned into
    // "%20".
    std::string prepared = encode_after_authority(strip(text));
    if (!url || curl_url_set(url.get(), CURLUPART_URL, prepared.c_str(),
                             CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    HttpUrl parsed;
    parsed.scheme = get_part(url.get(), CURLUPART_SCHEME).value_or("");
    auto host = get_part(url.get(), CURLUPART_HOST);
    auto port = get_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // from_chars into the 16-bit port fails on a value out of range, and the address is then
    // refused rather than truncated.
    if ((parsed.scheme != "http" && parsed.scheme != "https") || !host || host->empty() || !port ||
        std::from_chars(port->data(), port->data() + port->size(), parsed.port).ec != std::errc{}) {
        return std::nullopt;
    }
    parsed.host = ascii_lower(*host);
    parsed.credentials = take_credentials(url.get());
    // The lower-cased host is written back so the normalised text carries it.
    curl_url_set(url.get(), CURLUPART_HOST, parsed.host.c_str(), 0);
    auto normalised = get_part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!normalised) {
        return std::nullopt;
    }
    parsed.text = *normalised;
    return parsed;
}

// Credentials are not compared. Ports are compared as numbers, and parse_http_url fills in the
// default port, so an explicit default port matches an omitted one.
bool same_authority(const HttpUrl& from, const HttpUrl& to) {
    // Scheme and host are in lower case, so equal texts are equal without regard to case.
    return from.scheme == to.scheme && from.host == to.host && from.port == to.port;
}

}  // namespace zr::bridge
