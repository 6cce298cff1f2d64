#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) and the order the updater compares by.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::update {

struct Semver {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers
    std::vector<std::string> build;  // build-metadata identifiers

    // Strict grammar: no leading zeros in numbers, no empty identifiers, nothing around it.
    static std::optional<Semver> parse(std::string_view text);
    std::string to_string() const;

    // Major, minor, patch as numbers; a pre-release below the release; pre-release identifiers
    // one by one (numeric below alphanumeric); build metadata decides last, a version without
    // it below one with it.
    std::strong_ordering operator<=>(const Semver& other) const;
    bool operator==(const Semver& other) const { return (*this <=> other) == 0; }
};

}  // namespace zr::update
