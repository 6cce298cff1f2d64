#pragma once
// A collision-free slot table for a fixed set of keys, found by trying seeds.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zr::embed {

struct PerfectHash {
    std::uint64_t seed = 0;
    // A power of two of slots; slot key_hash(seed, key) & (size - 1) holds key index + 1, the
    // others 0.
    std::vector<std::uint32_t> slots;
};

// Seeds are tried in order from 0, first for the smallest table of at least twice as many slots
// as keys, then for tables twice as large, so the result depends on the keys alone. Throws
// std::invalid_argument when a key appears twice.
PerfectHash build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace zr::embed
