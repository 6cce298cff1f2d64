#include "assets/utf8.h"

#include <cstdint>

namespace zr::assets {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool in(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

// How many bytes a sequence led by `lead` has, 0 when it cannot lead one.
std::size_t expected_length(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (in(lead, 0xC2, 0xDF)) {
        return 2;
    }
    if (in(lead, 0xE0, 0xEF)) {
        return 3;
    }
    if (in(lead, 0xF0, 0xF4)) {
        return 4;
    }
    return 0;
}

// The allowed range of the byte after `lead`: narrower after E0, ED, F0 and F4, which keeps out
// overlong forms, surrogates and code points past U+10FFFF.
bool second_byte_fits(std::uint8_t lead, std::uint8_t byte) {
    switch (lead) {
        case 0xE0:
            return in(byte, 0xA0, 0xBF);
        case 0xED:
            return in(byte, 0x80, 0x9F);
        case 0xF0:
            return in(byte, 0x90, 0xBF);
        case 0xF4:
            return in(byte, 0x80, 0x8F);
        default:
            return in(byte, 0x80, 0xBF);
    }
}

// How many bytes at the start of `bytes` form a valid prefix of one sequence (at least 1).
std::size_t valid_prefix(std::string_view bytes, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t i = 1;
    for (; i < length && i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const bool fits = i == 1 ? second_byte_fits(lead, byte) : in(byte, 0x80, 0xBF);
        if (!fits) {
            break;
        }
    }
    return i;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const std::size_t length = expected_length(static_cast<std::uint8_t>(bytes[0]));
    if (length == 0) {
        return 0;
    }
    return valid_prefix(bytes, length) == length ? length : 0;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        if (length > 0) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // A lead byte that cannot start a sequence is one subpart; otherwise the subpart is as
        // long as the bytes that still fit the sequence.
        const std::size_t expected = expected_length(static_cast<std::uint8_t>(bytes[0]));
        const std::size_t skip = expected > 0 ? valid_prefix(bytes, expected) : 1;
        out.append(replacement);
        bytes.remove_prefix(skip);
    }
    return out;
}

}  // namespace zr::assets
