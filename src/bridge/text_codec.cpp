/*
 * Holds two byte-level helpers: base64 encoding with padding, and lower-casing of ASCII letters
 * only.
 */
#include "bridge/text_codec.h"

#include <cstdint>

namespace zr::bridge {
namespace {

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Every 3 input bytes, rounded up, give 4 characters, so 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Only full groups of three are taken here. Writing the test as i + 2 < size avoids unsigned
    // underflow for inputs shorter than 2.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n =
            byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
        for (int shift : {18, 12, 6, 0}) {
            out += base64_alphabet[(n >> shift) & 0x3F];
        }
    }
    // rest is 0, 1 or 2. For the single byte 0x4D, n is 0x4D0000 and the output is "TQ=="; two
    // leftover bytes give three characters and one "=".
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = byte_at(bytes, i) << 16 | (rest == 2 ? byte_at(bytes, i + 1) << 8 : 0);
        out += base64_alphabet[(n >> 18) & 0x3F];
        out += base64_alphabet[(n >> 12) & 0x3F];
        out += rest == 2 ? base64_alphabet[(n >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

// Bytes outside 'A'..'Z', non-ASCII ones included, pass unchanged, so the result does not depend
// on the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace zr::bridge
