/*
 * Finds an asset by reading the one slot its key hashes to, and checks that an entry's byte range
 * lies inside the data block.
 */
#include "assets/asset_table.h"

#include "assets/key_hash.h"

namespace zr::assets {

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    if (slots.empty()) {
        return nullptr;
    }
    // Masking with size - 1 works as a modulus only because the slot count is a power of two.
    const std::uint64_t slot = key_hash(seed, key) & (slots.size() - 1);
    const std::uint32_t index = slots[slot];
    if (index == 0 || index > entries.size()) {
        return nullptr;
    }
    const AssetEntry& entry = entries[index - 1];
    // Any key hashes to some slot, so this comparison is what turns an unknown key into null.
    return entry.key == key ? &entry : nullptr;
}

std::string_view AssetTable::compressed(const AssetEntry& entry) const noexcept {
    if (entry.offset > data.size() || entry.size > data.size() - entry.offset) {
        return {};
    }
    return data.substr(entry.offset, entry.size);
}

}  // namespace zr::assets
