// The build step that makes asset tables: sources, de-duplication, the perfect hash and the
// generated files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

#include "assets/asset_table.h"
#include "assets/decompress.h"
#include "assets/key_hash.h"
#include "embed-assets/emit.h"
#include "embed-assets/perfect_hash.h"
#include "embed-assets/source_files.h"
#include "embed-assets/table_builder.h"
#include "test_files.h"

namespace zr::embed {
namespace {

namespace fs = std::filesystem;

// Draws count distinct keys, each a slash followed by 1 to 24 characters from a small alphabet
// that includes a space, a percent sign and two non-ASCII bytes. The set drops duplicates, and the
// loop keeps drawing until count distinct keys exist.
std::vector<std::string> random_keys(std::mt19937_64& random, std::size_t count) {
    static constexpr std::string_view alphabet = "abcXYZ019/._- \xC3\xBC%";
    std::set<std::string> keys;
    while (keys.size() < count) {
        std::string key = "/";
        // random() % 24 lies in 0..23, so key lengths after the slash run from 1 to 24.
        const std::size_t length = 1 + random() % 24;
        for (std::size_t i = 0; i < length; ++i) {
            key += alphabet[random() % alphabet.size()];
        }
        keys.insert(key);
    }
    // The set yields keys in sorted order; shuffling with the same generator removes that order
    // but keeps each run reproducible for a given seed.
    std::vector<std::string> shuffled(keys.begin(), keys.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    return shuffled;
}

// The slots must be a power of two at least twice the key count. Each key's masked hash must land
// on the slot holding its index plus one, and every other slot must hold zero. The same keys are
// then looked up through AssetTable::find, and random keys outside the set must not be found.
void expect_perfect(const std::vector<std::string>& keys, std::mt19937_64& random) {
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const PerfectHash hash = build_perfect_hash(views);
    // The mask slots.size() - 1 below acts as a modulo only for power-of-two sizes; with 8 slots
    // the mask is 7, and a hash of 13 selects slot 5.
    ASSERT_TRUE(std::has_single_bit(hash.slots.size()));
    ASSERT_GE(hash.slots.size(), 2 * keys.size());
    // Every key owns the slot its hash selects, and no other slot is taken.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Slots store index plus one so that zero marks an empty slot; key 0 is therefore expected
        // as the value 1.
        EXPECT_EQ(hash.slots[assets::key_hash(hash.seed, keys[i]) & (hash.slots.size() - 1)], i + 1)
            << keys[i];
    }
    // The count of nonzero slots must equal the key count, so no slot holds a stray or repeated
    // entry.
    EXPECT_EQ(std::count_if(hash.slots.begin(), hash.slots.end(), [](auto s) { return s != 0; }),
              static_cast<std::ptrdiff_t>(keys.size()));

    // The same through the lookup, with keys that are absent.
    std::vector<assets::AssetEntry> entries;
    for (const std::string& key : keys) {
        entries.push_back({key, 0, 0});
    }
    // Offsets and sizes are zero and the last member is left empty, because only key lookup is
    // exercised here.
    const assets::AssetTable table{entries, hash.slots, hash.seed, {}};
    for (const std::string& key : keys) {
        const assets::AssetEntry* found = table.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->key, key);
    }
    const std::set<std::string> present(keys.begin(), keys.end());
    // A drawn key may already be present, so only absent ones are checked. An absent key can still
    // hash to an occupied slot, and find must reject it by its key.
    for (const std::string& other : random_keys(random, 200)) {
        if (present.count(other) == 0) {
            EXPECT_EQ(table.find(other), nullptr) << other;
        }
    }
}

// 150 rounds of fresh random sets come from a fixed seed, so any failure repeats on the next run.
TEST(PerfectHash, HoldsForManyRandomKeySets) {
    std::mt19937_64 random(20261020);
    for (int round = 0; round < 150; ++round) {
        // The first ten rounds use key counts 0 through 9, including the empty set; later rounds
        // draw 1 to 300 keys.
        const std::size_t count = round < 10 ? round : 1 + random() % 300;
        expect_perfect(random_keys(random, count), random);
    }
}

// Builds 400 keys in four bands of 100 that differ only in a digit or two, so the hash must
// separate near-identical keys.
TEST(PerfectHash, HoldsForKeysThatDifferInOneCharacter) {
    std::mt19937_64 random(7);
    std::vector<std::string> keys;
    for (int band = 1; band <= 4; ++band) {
        for (int clip = 0; clip < 100; ++clip) {
            keys.push_back("/am/a" + std::to_string(band) + "/" + std::to_string(clip) + ".mp4");
        }
    }
    expect_perfect(keys, random);
}

// Two builds from the same keys must give the same seed and slots, which keeps generated tables
// reproducible.
TEST(PerfectHash, DependsOnTheKeysOnly) {
    std::mt19937_64 random(3);
    const std::vector<std::string> keys = random_keys(random, 120);
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const PerfectHash first = build_perfect_hash(views);
    const PerfectHash second = build_perfect_hash(views);
    EXPECT_EQ(first.seed, second.seed);
    EXPECT_EQ(first.slots, second.slots);
}

// A repeated key can never own a slot of its own, so the build must reject it with
// invalid_argument.
TEST(PerfectHash, RefusesRepeatedKeys) {
    const std::vector<std::string_view> keys = {"/a", "/b", "/a"};
    EXPECT_THROW((void)build_perfect_hash(keys), std::invalid_argument);
}

// Five files with two pairs of identical contents give three blocks: "same bytes", "other bytes"
// and the empty content.
TEST(BuildTable, IdenticalFilesShareOneBlock) {
    const BuiltTable table = build_table({{"/a.txt", "same bytes"},
                                          {"/b/c.txt", "other bytes"},
                                          {"/d.txt", "same bytes"},
                                          {"/e.txt", ""},
                                          {"/f.txt", ""}});
    ASSERT_EQ(table.entries.size(), 5U);
    EXPECT_EQ(table.block_count, 3U);
    const auto& e = table.entries;
    EXPECT_EQ(e[0].offset, e[2].offset);
    EXPECT_EQ(e[0].size, e[2].size);
    EXPECT_EQ(e[3].offset, e[4].offset);
    EXPECT_NE(e[0].offset, e[1].offset);
    // Each distinct block is stored once, so the data size is the sum of the three distinct
    // entries' compressed sizes.
    EXPECT_EQ(table.data.size(), std::size_t{e[0].size} + e[1].size + e[3].size);
    std::vector<assets::AssetEntry> entries;
    // view_table fills the local entries vector for the returned view. Each lookup below must
    // decompress its shared block back to the original text, including for the empty file.
    const assets::AssetTable view = view_table(table, entries);
    for (const auto& [key, plain] : {std::pair<std::string, std::string>{"/d.txt", "same bytes"},
                                     {"/b/c.txt", "other bytes"},
                                     {"/f.txt", ""}}) {
        const assets::AssetEntry* entry = view.find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(assets::decompress(view.compressed(*entry)), plain) << key;
    }
}

// Reads the fixture tree under www and leaves out files named .DS_Store.
SourceOptions fixture_options() {
    SourceOptions options;
    options.root = testing::fixture_path("www");
    options.excluded_names = {".DS_Store"};
    return options;
}

std::vector<std::string> keys_of(const std::vector<SourceFile>& sources) {
    std::vector<std::string> keys;
    for (const SourceFile& source : sources) {
        keys.push_back(source.key);
    }
    return keys;
}

// Keys are paths relative to the root with a leading slash. They must come back sorted, keep
// spaces and non-ASCII bytes as they are, and appear once each.
TEST(CollectSources, KeysArePathsBelowTheRootInByteOrder) {
    SourceOptions options = fixture_options();
    const std::vector<std::string> keys = keys_of(collect_sources(options));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (const char* key :
         {"/index.html", "/sounds/ZENTROVA Jingle1.mp3", "/assets/fonts/FixtureBook.ttf",
          "/assets/gr\xC3\xBC\xC3\x9F"
          "e.txt",
          "/help/index.html"}) {
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
    }
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "/.DS_Store"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "/assets/.DS_Store"), 0);

    // Without the name exclusion, both .DS_Store files come back, giving exactly two more keys.
    options.excluded_names.clear();
    const std::vector<std::string> all = keys_of(collect_sources(options));
    EXPECT_EQ(all.size(), keys.size() + 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "/assets/.DS_Store"), 1);
}

TEST(CollectSources, OverridesReplaceAndAddKeys) {
    SourceOptions options = fixture_options();
    // Excluding /app.js drops only that key: the override below still reads app.js from disk under
    // a new key, so exclusion applies to keys, not to the files that overrides read.
    options.excluded_keys = {"/app.js", "/mini.html"};
    options.overrides = {{"/js/Config.js", testing::fixture_path("www/app.js")},
                         {"/extra/new.css", testing::fixture_path("www/styles.css")}};
    const std::vector<SourceFile> sources = collect_sources(options);
    const auto find = [&](std::string_view key) {
        return std::find_if(sources.begin(), sources.end(),
                            [&](const SourceFile& s) { return s.key == key; });
    };
    EXPECT_EQ(find("/app.js"), sources.end());
    EXPECT_EQ(find("/mini.html"), sources.end());
    ASSERT_NE(find("/js/Config.js"), sources.end());
    EXPECT_EQ(find("/js/Config.js")->bytes, testing::read_fixture("www/app.js"));
    ASSERT_NE(find("/extra/new.css"), sources.end());
    EXPECT_EQ(find("/extra/new.css")->bytes, testing::read_fixture("www/styles.css"));
}

// Each bad input must throw runtime_error: a root that does not exist, an override file that does
// not exist, and an override key without a leading slash.
TEST(CollectSources, ReportsBadInput) {
    SourceOptions missing_root;
    missing_root.root = testing::fixture_path("no-such-folder");
    EXPECT_THROW((void)collect_sources(missing_root), std::runtime_error);
    SourceOptions missing_file;
    missing_file.overrides = {{"/x.js", testing::fixture_path("www/no-such-file.js")}};
    EXPECT_THROW((void)collect_sources(missing_file), std::runtime_error);
    SourceOptions bad_key;
    bad_key.overrides = {{"x.js", testing::fixture_path("www/app.js")}};
    EXPECT_THROW((void)collect_sources(bad_key), std::runtime_error);
}

TEST(EmbeddedTable, IsTheTableOfTheFixtureTree) {
    // The library the build made equals a table built here from the same files.
    const BuiltTable expected = build_table(collect_sources(fixture_options()));
    const assets::AssetTable& table = assets::embedded_table();
    ASSERT_EQ(table.entries.size(), expected.entries.size());
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        EXPECT_EQ(table.entries[i].key, expected.entries[i].key);
        EXPECT_EQ(table.entries[i].offset, expected.entries[i].offset);
        EXPECT_EQ(table.entries[i].size, expected.entries[i].size);
    }
    EXPECT_EQ(table.seed, expected.hash.seed);
    EXPECT_TRUE(std::equal(table.slots.begin(), table.slots.end(), expected.hash.slots.begin(),
                           expected.hash.slots.end()));
    EXPECT_EQ(table.data, expected.data);
    // The jingle's two names share one block; everything else is distinct.
    EXPECT_EQ(expected.block_count, expected.entries.size() - 1);
    EXPECT_EQ(table.find("/sounds/ZENTROVA Jingle1.mp3")->offset,
              table.find("/sounds/zentrova/jingle1.mp3")->offset);
}

// Printable ASCII passes through, but the quote and backslash each get a backslash, and the
// question mark becomes octal 077. Other bytes become three-digit octal escapes; for example, 0xC3
// is 195, which is 303 in octal.
TEST(EscapeLiteral, KeepsPrintableAsciiAndEscapesTheRest) {
    EXPECT_EQ(escape_literal("/a b/c.js"), "/a b/c.js");
    EXPECT_EQ(escape_literal("q\"b\\?"), "q\\\"b\\\\\\077");
    EXPECT_EQ(escape_literal("\xC3\xBC\n"), "\\303\\274\\012");
    // The hyphen, the dot and the space each become an underscore.
    EXPECT_EQ(symbol_name("zr-assets.www 1"), "zr_assets_www_1");
}

// Runs the real build step and answers the three files it wrote.
struct ToolOutput {
    std::string data;
    std::string assembler;
    std::string table;
};

// Every path is wrapped in single quotes so the shell keeps paths with spaces whole. A nonzero
// exit fails the test, and the three output files are then read back whole.
ToolOutput run_tool(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string command =
        std::string("'") + ZR_EMBED_ASSETS_TOOL + "' --symbol zr_assets_fixture --root '" +
        testing::fixture_path("www").string() + "' --exclude-name .DS_Store --data '" +
        (folder / "data.bin").string() + "' --assembler '" + (folder / "data.S").string() +
        "' --table '" + (folder / "table.cpp").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return {testing::read_file(folder / "data.bin"), testing::read_file(folder / "data.S"),
            testing::read_file(folder / "table.cpp")};
}

TEST(EmbedAssetsTool, ReproducesItsOutputByteForByte) {
    const fs::path scratch = fs::path(::testing::TempDir()) / "embed_assets_reproducible";
    // Clearing scratch first means leftovers from an earlier run cannot block the rename below.
    fs::remove_all(scratch);
    const ToolOutput first = run_tool(scratch / "out");
    // Renaming the first output away lets the second run write to the same folder name. Because
    // the assembler text embeds the absolute data.bin path, this is what lets the two runs compare
    // byte for byte.
    fs::rename(scratch / "out", scratch / "first");
    const ToolOutput second = run_tool(scratch / "out");
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.assembler, second.assembler);
    EXPECT_EQ(first.table, second.table);
    // The build's own output for the fixture tree is the same.
    const fs::path built = fs::path(ZR_GENERATED_DIR) / "assets" / "zr_assets_fixture";
    // The build's generated data and table must match the tool's. The assembler is only checked
    // for its .incbin line, since its path depends on the output folder.
    EXPECT_EQ(first.data, testing::read_file(built / "data.bin"));
    EXPECT_EQ(first.table, testing::read_file(built / "table.cpp"));
    EXPECT_NE(first.assembler.find(".incbin \"" + (scratch / "out" / "data.bin").string() + "\""),
              std::string::npos);
    fs::remove_all(scratch);
}

// Each argument set must give a nonzero exit: a missing root folder, missing output options, and
// an unknown option. Error output is discarded.
TEST(EmbedAssetsTool, FailsOnBadArguments) {
    const std::string tool = std::string("'") + ZR_EMBED_ASSETS_TOOL + "'";
    for (const std::string& arguments :
         {std::string(" --root /nonexistent-folder --symbol s --data /tmp/x --assembler /tmp/y "
                      "--table /tmp/z"),
          std::string(" --symbol s"), std::string(" --unknown")}) {
        const std::string command = tool + arguments + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << command;
    }
}

}  // namespace
}  // namespace zr::embed
