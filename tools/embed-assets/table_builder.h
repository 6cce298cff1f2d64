#pragma once
// The asset table in memory: de-duplicated compressed blocks, entries and the slot table.

#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "perfect_hash.h"
#include "source_files.h"

namespace zr::embed {

struct BuiltEntry {
    std::string key;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct BuiltTable {
    std::string data;                 // every distinct compressed block, in order of first use
    std::vector<BuiltEntry> entries;  // in the order of the sources
    PerfectHash hash;
    std::size_t block_count = 0;
};

// Compresses each distinct content once; identical files share its block. Throws when the data
// outgrows 32-bit offsets or a key repeats.
BuiltTable build_table(const std::vector<SourceFile>& sources);

// A lookup table over `built`, for use while `built` and `entries` live.
assets::AssetTable view_table(const BuiltTable& built, std::vector<assets::AssetEntry>& entries);

}  // namespace zr::embed
