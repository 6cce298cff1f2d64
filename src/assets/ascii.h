/*
 * Only 'A' to 'Z' are lowered, so every other byte, UTF-8 included, must match exactly. The suffix
 * test reuses the prefix test on the text's tail.
 */
#pragma once
// Case-insensitive comparison of ASCII text, for schemes, hosts and file extensions.

#include <algorithm>
#include <string_view>

namespace zr::assets {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

constexpr bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    // The size check runs first, so substr never starts past the end; for "a.PNG" and ".png" the
    // tail ".PNG" matches.
    return text.size() >= suffix.size() &&
           starts_with_nocase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace zr::assets
