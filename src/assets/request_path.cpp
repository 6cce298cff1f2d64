/*
 * Turns a page's request address into the path of the asset it asks for. request_path cuts off the
 * query and fragment, checks the origin prefix and drops one trailing slash. percent_decode then
 * turns each %XX into a byte through hex_value, and to_valid_utf8 repairs the bytes that result.
 */
#include "assets/request_path.h"

#include <optional>

#include "assets/ascii.h"
#include "assets/utf8.h"

namespace zr::assets {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%'. In "a%4" the '%' at index 1 has only one after it (3
        // is not below 3), so it is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_value(text[i + 1]);
            const auto low = hex_value(text[i + 2]);
            if (high && low) {
                // For "%41", high 4 and low 1 give 4*16+1 = 65, which is 'A'; i then skips both
                // digits.
                out.push_back(static_cast<char>(*high * 16 + *low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string request_path(std::string_view address, std::string_view origin) {
    // find_first_of gives npos when neither character appears, and substr(0, npos) keeps the whole
    // address.
    address = address.substr(0, address.find_first_of("?#"));
    // Scheme and host compare without regard to case, as in any address.
    if (!starts_with_nocase(address, origin)) {
        return {};
    }
    std::string_view path = address.substr(origin.size());
    // "zentrova://app.localhost.other/" or a port is another origin.
    if (!path.empty() && path.front() != '/') {
        return {};
    }
    // Only one slash goes, so "/docs//" becomes "/docs/". A bare origin and "origin/" both end up
    // empty.
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return to_valid_utf8(percent_decode(path));
}

}  // namespace zr::assets
