#include "bridge/text_codec.h"

#include <cstdint>
#include <optional>

namespace zr::bridge {
namespace {

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// Length of the sequence announced by a lead byte, 0 for a byte that cannot lead.
std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The range allowed for the second byte after `lead`; later bytes are always 0x80..0xBF.
std::pair<std::uint8_t, std::uint8_t> second_byte_range(std::uint8_t lead) {
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {0x80, 0xBF};
    }
}

// Bytes of a valid sequence starting at i, or of the maximal invalid prefix (at least 1) with
// valid = false.
std::pair<std::size_t, bool> next_sequence(std::string_view bytes, std::size_t i) {
    std::uint8_t lead = byte_at(bytes, i);
    std::size_t length = sequence_length(lead);
    if (length == 0) {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        auto [low, high] =
            k == 1 ? second_byte_range(lead) : std::pair<std::uint8_t, std::uint8_t>{0x80, 0xBF};
        if (i + k >= bytes.size() || byte_at(bytes, i + k) < low || byte_at(bytes, i + k) > high) {
            return {k, false};
        }
    }
    return {length, true};
}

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

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n =
            byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
        for (int shift : {18, 12, 6, 0}) {
            out += base64_alphabet[(n >> shift) & 0x3F];
        }
    }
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

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto [length, valid] = next_sequence(bytes, i);
        out += valid ? bytes.substr(i, length) : replacement_character;
        i += length;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_value(text[i + 1]);
            auto low = hex_value(text[i + 2]);
            if (high && low) {
                out += static_cast<char>(*high << 4 | *low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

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
