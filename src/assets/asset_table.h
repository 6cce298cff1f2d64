#pragma once
// The embedded page assets: brotli-compressed files in one data block, found through a
// perfect-hash slot table generated at build time.

#include <cstdint>
#include <span>
#include <string_view>

namespace zr::assets {

struct AssetEntry {
    std::string_view key;  // "/" followed by the path below the web root, case-sensitive
    std::uint32_t offset;  // of the compressed bytes in the table's data
    std::uint32_t size;    // compressed length
};

struct AssetTable {
    std::span<const AssetEntry> entries;  // sorted by key
    // One slot per hash value (a power of two of them): 0 when empty, else entry index + 1.
    std::span<const std::uint32_t> slots;
    std::uint64_t seed = 0;
    std::string_view data;  // every distinct compressed block

    // The entry with exactly this key, or null. One hash, one slot, one key comparison; no
    // allocation.
    const AssetEntry* find(std::string_view key) const noexcept;

    // The entry's compressed bytes; empty when the entry points outside the data.
    std::string_view compressed(const AssetEntry& entry) const noexcept;
};

// The table a program links in; defined by the library that zr_asset_table() generates.
const AssetTable& embedded_table();

}  // namespace zr::assets
