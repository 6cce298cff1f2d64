/*
 * Turns the sources into one data string of compressed blocks, an entry per source and the perfect
 * hash over their keys. Files with identical bytes are compressed once, and later ones get the
 * offset and size of the first block.
 */
#include "table_builder.h"

#include <map>
#include <stdexcept>
#include <string_view>

#include "compression.h"

namespace zr::embed {
namespace {

struct Block {
    std::uint32_t offset;
    std::uint32_t size;
};

std::uint32_t checked_u32(std::size_t value) {
    if (value > UINT32_MAX) {
        throw std::runtime_error("asset data larger than 4 GiB");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

BuiltTable build_table(const std::vector<SourceFile>& sources) {
    BuiltTable table;
    // The views point into sources, which outlive this map. Keying by the uncompressed bytes finds
    // duplicates before any compression is spent on them.
    std::map<std::string_view, Block> blocks;  // by plain content
    std::vector<std::string_view> keys;
    for (const SourceFile& source : sources) {
        auto found = blocks.find(source.bytes);
        if (found == blocks.end()) {
            const std::string compressed = compress_block(source.bytes);
            // The offset is the data length before the append; for example, after blocks of 40 and
            // 25 bytes, the next block starts at 65.
            const Block block{checked_u32(table.data.size()), checked_u32(compressed.size())};
            table.data += compressed;
            // Checks the end of the new block too, so offset + size fits in 32 bits.
            checked_u32(table.data.size());
            found = blocks.emplace(source.bytes, block).first;
        }
        table.entries.push_back(BuiltEntry{source.key, found->second.offset, found->second.size});
        keys.push_back(source.key);
    }
    table.block_count = blocks.size();
    table.hash = build_perfect_hash(keys);
    return table;
}

assets::AssetTable view_table(const BuiltTable& built, std::vector<assets::AssetEntry>& entries) {
    // entries is cleared first, so calling this again with the same vector does not accumulate
    // entries.
    entries.clear();
    for (const BuiltEntry& entry : built.entries) {
        entries.push_back(assets::AssetEntry{entry.key, entry.offset, entry.size});
    }
    return assets::AssetTable{entries, built.hash.slots, built.hash.seed, built.data};
}

}  // namespace zr::embed
