/*
 * Parses, prints and orders semantic versions. parse splits off the build metadata after the first
 * '+', then the pre-release after the first '-' in what remains. The three dot-separated numbers
 * left over form the core. Each part must pass its own grammar, or the whole parse fails. Ordering
 * compares the core as numbers, then the pre-release identifiers, then the build identifiers by
 * the same rule.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace zr::update {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    // Leading zeros are refused: '01' fails and '0' passes. from_chars also fails on values above
    // 2^64−1.
    if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        // Every separator ends a part, so empty parts are kept. '1..2' gives '1', '' and '2', and
        // '' gives one empty part; callers reject both.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre) {
    std::vector<std::string> identifiers;
    for (std::string_view part : split(text, '.')) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return std::nullopt;
        }
        // Build identifiers may keep leading zeros; only pre-release numbers such as '01' are
        // refused.
        if (pre && all_digits(part) && part.size() > 1 && part.front() == '0') {
            return std::nullopt;
        }
        identifiers.emplace_back(part);
    }
    return identifiers;
}

std::string_view strip_zeros(std::string_view digits) {
    std::size_t first = digits.find_first_not_of('0');
    // A run of zeros keeps its last digit, so '000' becomes '0' rather than empty.
    return first == std::string_view::npos ? digits.substr(digits.size() - 1)
                                           : digits.substr(first);
}

// Numbers of any length by value (equal values: fewer leading zeros first), numeric below
// alphanumeric, alphanumeric in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool a_numeric = all_digits(a);
    bool b_numeric = all_digits(b);
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a_numeric) {
        std::string_view a_value = strip_zeros(a);
        std::string_view b_value = strip_zeros(b);
        // Once zeros are stripped, a longer digit run is the larger number, and equal lengths
        // compare as text. So '10' > '9', and no digit count can overflow.
        if (auto order = a_value.size() <=> b_value.size(); order != 0) {
            return order;
        }
        if (auto order = a_value <=> b_value; order != 0) {
            return order;
        }
        // Only build identifiers can reach this, because parse refuses leading zeros in
        // pre-release numbers.
        return a.size() <=> b.size();
    }
    return a <=> b;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifier(a[i], b[i]); order != 0) {
            return order;
        }
    }
    // When every shared identifier matches, the shorter list sorts first: alpha < alpha.1.
    return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += '.';
        }
        text += part;
    }
    return text;
}

}  // namespace

std::optional<Semver> Semver::parse(std::string_view text) {
    Semver version;
    // The build part is split off first because a '-' is legal inside build identifiers. In
    // 1.0.0+build-5, the dash belongs to the build.
    if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // Later dashes belong to the pre-release identifiers, so 1.0.0-rc-1 has the single identifier
    // 'rc-1'.
    if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::nullopt;
        }
        version.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    auto major = parse_number(core[0]);
    auto minor = parse_number(core[1]);
    auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string Semver::to_string() const {
    std::string text =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre.empty()) {
        text += '-' + join(pre);
    }
    if (!build.empty()) {
        text += '+' + join(build);
    }
    return text;
}

std::strong_ordering Semver::operator<=>(const Semver& other) const {
    if (auto order =
            std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        order != 0) {
        return order;
    }
    if (pre.empty() != other.pre.empty()) {
        // An empty pre-release list means a release, which sorts above any pre-release: 1.0.0-rc.1
        // < 1.0.0.
        return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto order = compare_identifiers(pre, other.pre); order != 0) {
        return order;
    }
    return compare_identifiers(build, other.build);
}

}  // namespace zr::update
