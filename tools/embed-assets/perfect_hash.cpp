/*
 * Finds a seed for which key_hash puts every key in its own slot of a power-of-two table.
 * build_perfect_hash checks the keys, then tries seeds through place_all. place_all either fills
 * the slots with key index + 1 or leaves them all zero, so the same vector can be reused for the
 * next seed. When every seed fails at one size, the table doubles and is cleared.
 */
#include "perfect_hash.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "assets/key_hash.h"

namespace zr::embed {
namespace {

// Seeds tried per table size before the table doubles.
constexpr std::uint64_t seeds_per_size = 4096;

// Fills the empty `slots` for `seed`; at the first collision it empties them again and fails.
bool place_all(std::span<const std::string_view> keys, std::uint64_t seed,
               std::vector<std::uint32_t>& slots) {
    const std::uint64_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Slot 0 marks an empty slot, hence the index + 1 stored below.
        std::uint32_t& slot = slots[assets::key_hash(seed, keys[i]) & mask];
        if (slot != 0) {
            // The earlier keys never collided, so clearing their slots resets exactly what was
            // written, including the slot that key i hit.
            for (std::size_t j = 0; j < i; ++j) {
                slots[assets::key_hash(seed, keys[j]) & mask] = 0;
            }
            return false;
        }
        slot = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

}  // namespace

PerfectHash build_perfect_hash(std::span<const std::string_view> keys) {
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        throw std::invalid_argument("the keys of a perfect hash must be distinct");
    }
    if (keys.size() >= UINT32_MAX / 4) {
        throw std::invalid_argument("too many keys: " + std::to_string(keys.size()));
    }
    // For example, 5 keys give bit_ceil(10) = 16 slots, so the mask is 15.
    std::vector<std::uint32_t> slots(std::bit_ceil(std::max<std::size_t>(1, keys.size() * 2)));
    for (;; slots.assign(slots.size() * 2, 0)) {
        for (std::uint64_t seed = 0; seed < seeds_per_size; ++seed) {
            if (place_all(keys, seed, slots)) {
                return PerfectHash{seed, std::move(slots)};
            }
        }
    }
}

}  // namespace zr::embed
