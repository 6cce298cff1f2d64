/*
 * Upper-cases HTTP methods and checks the token and header-value grammar before a request is sent.
 * upper_case_method tries each entry of special_uppers as a byte prefix before falling back to
 * ASCII-only mapping, one byte at a time; any other byte passes through unchanged and then fails
 * is_token.
 */
#include "bridge/http_token.h"

#include <array>
#include <cstdint>

namespace zr::bridge {
namespace {

struct SpecialUpper {
    std::string_view lower;  // UTF-8 of the character
    std::string_view upper;
};

// Every non-ASCII character whose full upper-case mapping is all ASCII (Unicode 15).
constexpr std::array<SpecialUpper, 10> special_uppers = {{
    {"\u00DF", "SS"},
    {"\u0131", "I"},
    {"\u017F", "S"},
    {"\uFB00", "FF"},
    {"\uFB01", "FI"},
    {"\uFB02", "FL"},
    {"\uFB03", "FFI"},
    {"\uFB04", "FFL"},
    {"\uFB05", "ST"},
    {"\uFB06", "ST"},
}};

// The characters besides letters and digits that an HTTP token allows.
constexpr std::string_view token_symbols = "!#$%&'*+-.^_`|~";

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           token_symbols.find(c) != std::string_view::npos;
}

}  // namespace

std::string upper_case_method(std::string_view method) {
    std::string out;
    out.reserve(method.size());
    while (!method.empty()) {
        bool mapped = false;
        for (const auto& special : special_uppers) {
            // A match consumes the whole multi-byte character and may emit several letters, so out
            // can grow past what was reserved.
            if (method.starts_with(special.lower)) {
                out += special.upper;
                method.remove_prefix(special.lower.size());
                mapped = true;
                break;
            }
        }
        if (mapped) {
            continue;
        }
        char c = method.front();
        // Only a to z change; every other byte, including parts of other UTF-8 characters, is
        // copied as it is.
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        method.remove_prefix(1);
    }
    return out;
}

bool is_token(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!is_token_char(c)) {
            return false;
        }
    }
    return true;
}

bool is_header_value(std::string_view text) {
    for (char c : text) {
        // As unsigned, bytes from 0x80 on compare as large values and are accepted; only the other
        // control bytes and 0x7F fail.
        auto byte = static_cast<std::uint8_t>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace zr::bridge
