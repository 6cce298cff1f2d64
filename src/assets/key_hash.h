#pragma once
// The hash of an asset key. The build step searches a seed under which every key of the table
// lands in a slot of its own; the lookup computes this hash once and reads that one slot.

#include <cstdint>
#include <string_view>

namespace zr::assets {

constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

// FNV-1a over the key's bytes, started from the seed and finished with a full avalanche so that
// the low bits, which pick the slot, depend on every byte.
constexpr std::uint64_t key_hash(std::uint64_t seed, std::string_view key) {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ mix64(seed + 0x9E3779B97F4A7C15ULL);
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ULL;
    }
    return mix64(h ^ key.size());
}

}  // namespace zr::assets
