/*
 * Exercises serve, which answers a request address from an asset table with a status, a MIME type
 * and a body. The parameterised cases run against the embedded table and compare each body with
 * the fixture file read from disk, so they show which file was chosen as well as its type.
 * MemoryTable builds a table in memory with embed::build_table, so tests can damage a single entry
 * and rebuild the view. A damaged entry is treated like a missing file, a missing main page gives
 * a 500 text/plain error, and HTML bodies are repaired to valid UTF-8 while other files pass byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/serve.h"
#include "embed-assets/table_builder.h"
#include "test_files.h"

namespace zr::assets {
namespace {

// The origin serve uses when none is passed; at() puts it in front of a path.
constexpr std::string_view origin = "zentrova://app.localhost";

struct ServeCase {
    std::string address;
    std::string file;  // below the fixture root
    std::string mime;
};

void PrintTo(const ServeCase& c, std::ostream* out) {
    *out << c.address;
}

class ServeFixtureTree : public ::testing::TestWithParam<ServeCase> {};

// The expected body is read from the fixture's "www" directory, so each case names the exact file
// serve should have picked.
TEST_P(ServeFixtureTree, AnswersTheFileWithItsType) {
    const ServeCase& c = GetParam();
    const AssetAnswer answer = serve(embedded_table(), c.address);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.mime_type, c.mime);
    EXPECT_EQ(answer.body, testing::read_fixture("www" / std::filesystem::path(c.file)));
}

std::string at(std::string_view path) {
    return std::string(origin) + std::string(path);
}

// A path that matches nothing, including a differently cased one such as "/JS/Config.js", gets the
// main page with status 200. "/.DS_Store" files are not in the table, and "icon-48.webp" is typed
// image/png by its content.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeFixtureTree,
    ::testing::Values(
        // The origin itself and its root are the main page.
        ServeCase{at(""), "index.html", "text/html"}, ServeCase{at("/"), "index.html", "text/html"},
        ServeCase{at("/index.html"), "index.html", "text/html"},
        // Fallbacks: path + ".html", path + "/index.html", then the main page. "/mini" has
        // both of the first two.
        ServeCase{at("/mini"), "mini.html", "text/html"},
        ServeCase{at("/mini/"), "mini.html", "text/html"},
        ServeCase{at("/mini/index"), "mini/index.html", "text/html"},
        ServeCase{at("/mini.html"), "mini.html", "text/html"},
        ServeCase{at("/help"), "help/index.html", "text/html"},
        ServeCase{at("/js"), "index.html", "text/html"},
        // A missing clip is the main page, typed by its content despite the ".mp4".
        ServeCase{at("/am/a1/missing.mp4"), "index.html", "text/html"},
        ServeCase{at("/JS/Config.js"), "index.html", "text/html"},
        // Percent-decoding, query and fragment.
        ServeCase{at("/sounds/ZENTROVA%20Jingle1.mp3"), "sounds/zentrova/jingle1.mp3",
                  "audio/mpeg"},
        ServeCase{at("/sounds/ZENTROVA Jingle1.mp3"), "sounds/ZENTROVA Jingle1.mp3", "audio/mpeg"},
        ServeCase{at("/assets/gr%C3%BC%C3%9Fe.txt"), "assets/grüße.txt", "text/plain"},
        ServeCase{at("/%6Dini"), "mini.html", "text/html"},
        ServeCase{at("/js/Config.js?v=3"), "js/Config.js", "text/javascript"},
        ServeCase{at("/js/Config.js#top"), "js/Config.js", "text/javascript"},
        ServeCase{at("/js/Config.js?a=1#b?c"), "js/Config.js", "text/javascript"},
        ServeCase{at("/sounds/plain.mp3/"), "sounds/plain.mp3", "audio/mpeg"},
        // Types by content.
        ServeCase{at("/assets/icon.webp"), "assets/icon.webp", "image/webp"},
        ServeCase{at("/assets/icons/icon-48.webp"), "assets/icons/icon-48.webp", "image/png"},
        ServeCase{at("/assets/anim.gif"), "assets/anim.gif", "image/gif"},
        ServeCase{at("/am/a1/poster.jpg"), "am/a1/poster.jpg", "image/jpeg"},
        ServeCase{at("/am/a1/clip01.jpg"), "am/a1/clip01.jpg", "image/jpeg"},
        ServeCase{at("/am/a1/clip01.mp4"), "am/a1/clip01.mp4", "video/mp4"},
        ServeCase{at("/sounds/zentrova/jingle1.mp3"), "sounds/zentrova/jingle1.mp3", "audio/mpeg"},
        ServeCase{at("/sounds/plain.mp3"), "sounds/plain.mp3", "audio/mpeg"},
        ServeCase{at("/assets/fonts/FixtureBook.ttf"), "assets/fonts/FixtureBook.ttf",
                  "application/font-sfnt"},
        ServeCase{at("/assets/fonts/FixtureDemi.otf"), "assets/fonts/FixtureDemi.otf",
                  "application/font-sfnt"},
        ServeCase{at("/pixel.png"), "pixel.png", "image/png"},
        // Types by extension.
        ServeCase{at("/assets/moxlo_logo.svg"), "assets/moxlo_logo.svg", "image/svg+xml"},
        ServeCase{at("/js/Config.js"), "js/Config.js", "text/javascript"},
        ServeCase{at("/app.js"), "app.js", "text/javascript"},
        ServeCase{at("/styles.css"), "styles.css", "text/css"},
        ServeCase{at("/manifest.json"), "manifest.json", "application/json"},
        ServeCase{at("/readme.txt"), "readme.txt", "text/plain"},
        ServeCase{at("/notes.unknownext"), "notes.unknownext", "text/html"},
        // Finder metadata is not embedded.
        ServeCase{at("/.DS_Store"), "index.html", "text/html"},
        ServeCase{at("/assets/.DS_Store"), "index.html", "text/html"},
        // Other origins get the empty path, whatever they ask for.
        ServeCase{"https://example.test/mini.html", "index.html", "text/html"},
        ServeCase{"zentrova://app.localhost.test/mini.html", "index.html", "text/html"},
        ServeCase{"zentrova://app.localhost:8080/mini.html", "index.html", "text/html"},
        ServeCase{"zentrova://other.localhost/mini", "index.html", "text/html"},
        ServeCase{"ZENTROVA://App.Localhost/mini", "mini.html", "text/html"}));

// A table made in memory from the given files, kept alive with the lookup over it.
struct MemoryTable {
    // The members are initialised in declaration order, so built exists and entries is constructed
    // before view_table reads them for table.
    explicit MemoryTable(const std::vector<embed::SourceFile>& files)
        : built(embed::build_table(files)), table(embed::view_table(built, entries)) {}

    // A linear search by key; an unknown key throws out_of_range carrying the key.
    embed::BuiltEntry& entry(std::string_view key) {
        for (embed::BuiltEntry& e : built.entries) {
            if (e.key == key) {
                return e;
            }
        }
        throw std::out_of_range(std::string(key));
    }
    // Recomputes table from built; any change to built has to be followed by this call before
    // serving.
    void refresh() { table = embed::view_table(built, entries); }

    embed::BuiltTable built;
    std::vector<AssetEntry> entries;
    AssetTable table;
};

const std::string main_page = "<!DOCTYPE html><title>main</title>";
const std::string mini_page = "<!DOCTYPE html><title>mini</title>";
const std::string script = "console.log('[Test] Loading...');";

// Ways to damage one entry's data.
enum class Damage { Garbage, Truncate, AppendByte, PointPastData, Empty };

// Garbage fills the block with 0xFF in place, Truncate drops its last 2 bytes, AppendByte inserts
// one byte right after it and so moves every later block, PointPastData sets the offset to the end
// of the data, and Empty sets the size to 0. The table is rebuilt afterwards.
void damage(MemoryTable& memory, std::string_view key, Damage how) {
    embed::BuiltEntry& entry = memory.entry(key);
    switch (how) {
        case Damage::Garbage:
            // Replaces the block's size bytes with the same number of 0xFF bytes, so no other
            // offset moves.
            memory.built.data.replace(entry.offset, entry.size, entry.size, '\xFF');
            break;
        case Damage::Truncate:
            entry.size -= 2;
            break;
        case Damage::AppendByte:
            memory.built.data.insert(entry.offset + entry.size, 1, '\x01');
            entry.size += 1;
            break;
        case Damage::PointPastData:
            entry.offset = static_cast<std::uint32_t>(memory.built.data.size());
            break;
        case Damage::Empty:
            entry.size = 0;
            break;
    }
    memory.refresh();
}

class DamagedEntry : public ::testing::TestWithParam<Damage> {};

// A damaged script falls back to the main page with status 200, as a missing file would. For mini,
// AppendByte is swapped for Garbage, because inserting bytes would shift the blocks that come
// after it.
TEST_P(DamagedEntry, BehavesLikeAMissingFile) {
    // Distinct contents, so damaging one block leaves the others whole; the script comes last so
    // that lengthening its block moves no other.
    MemoryTable memory({{"/index.html", main_page}, {"/mini.html", mini_page}, {"/z.js", script}});
    damage(memory, "/z.js", GetParam());
    const AssetAnswer script_answer = serve(memory.table, at("/z.js"));
    EXPECT_EQ(script_answer.status, 200);
    EXPECT_EQ(script_answer.body, main_page);

    // The same damage on an HTML page: "/mini" then falls through to the main page, which must
    // still be whole.
    damage(memory, "/mini.html", GetParam() == Damage::AppendByte ? Damage::Garbage : GetParam());
    EXPECT_EQ(serve(memory.table, at("/mini")).body, main_page);
    EXPECT_EQ(serve(memory.table, at("/index.html")).body, main_page);
}

// With the main page damaged, a fallback has nowhere to go: "/mini" gets 500 text/plain naming the
// path without its leading slash, while the intact script is still served.
TEST_P(DamagedEntry, DamagedMainPageAnswersAnError) {
    MemoryTable memory({{"/index.html", main_page}, {"/z.js", script}});
    damage(memory, "/index.html", GetParam() == Damage::AppendByte ? Damage::Garbage : GetParam());
    const AssetAnswer answer = serve(memory.table, at("/mini"));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.mime_type, "text/plain");
    EXPECT_EQ(answer.body, "asset not found: mini");
    EXPECT_EQ(serve(memory.table, at("/z.js")).body, script);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedEntry,
                         ::testing::Values(Damage::Garbage, Damage::Truncate, Damage::AppendByte,
                                           Damage::PointPastData, Damage::Empty));

// Without an index.html even the bare origin is an error naming index.html; the message holds the
// decoded path with no leading or trailing slash, e.g. "/a%20b/" gives "a b". A foreign origin is
// asked for the empty path and ends the same way.
TEST(Serve, WithoutAMainPageEveryMissingFileIsAnError) {
    MemoryTable memory({{"/z.js", script}});
    struct Case {
        std::string address;
        std::string body;
    };
    for (const Case& c : {Case{at(""), "asset not found: index.html"},
                          Case{at("/am/a1/x.mp4"), "asset not found: am/a1/x.mp4"},
                          Case{at("/a%20b/"), "asset not found: a b"},
                          Case{"https://example.test/z.js", "asset not found: index.html"}}) {
        const AssetAnswer answer = serve(memory.table, c.address);
        EXPECT_EQ(answer.status, 500) << c.address;
        EXPECT_EQ(answer.mime_type, "text/plain") << c.address;
        EXPECT_EQ(answer.body, c.body) << c.address;
    }
}

// In HTML the stray \xFF and the truncated \xC3 each become EF BF BD; the script with the same
// kind of bytes comes back unchanged.
TEST(Serve, HtmlIsServedAsValidUtf8AndOtherFilesByteForByte) {
    const std::string broken_page =
        "<!DOCTYPE html><p>a\xFF"
        "b\xC3</p>";
    const std::string broken_script = "var s = '\xFF';";
    MemoryTable memory({{"/index.html", broken_page}, {"/x.js", broken_script}});
    EXPECT_EQ(serve(memory.table, at("/")).body,
              "<!DOCTYPE html><p>a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD</p>");
    EXPECT_EQ(serve(memory.table, at("/x.js")).body, broken_script);
}

// The third argument replaces the default origin: "/mini" under it returns mini, while the same
// path under the default origin now counts as foreign and gets the main page.
TEST(Serve, TakesTheOriginAsAParameter) {
    MemoryTable memory({{"/index.html", main_page}, {"/mini.html", mini_page}});
    EXPECT_EQ(serve(memory.table, "http://127.0.0.1:9/mini", "http://127.0.0.1:9").body, mini_page);
    EXPECT_EQ(serve(memory.table, at("/mini"), "http://127.0.0.1:9").body, main_page);
}

}  // namespace
}  // namespace zr::assets
