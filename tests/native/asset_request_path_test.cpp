/*
 * Checks request_path, which keeps only the path below an origin, the app's own by default. It
 * drops any query or fragment and one trailing slash, then percent-decodes once. Ill-formed UTF-8
 * in the result is replaced by U+FFFD, one for each maximal ill-formed subsequence. The UTF-8
 * helpers are also tested directly on the boundaries of each sequence length.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/request_path.h"
#include "assets/utf8.h"

namespace zr::assets {
namespace {

// The UTF-8 encoding of U+FFFD, the replacement character.
#define FFFD "\xEF\xBF\xBD"

struct PathCase {
    std::string address;
    std::string path;
};

// Prints only the address, so a failing case is named by what was requested.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.address;
}

class RequestPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPath, DecodesThePathBelowTheOrigin) {
    EXPECT_EQ(request_path(GetParam().address), GetParam().path);
}

// Scheme and host match without regard to case but the path keeps its case; a port, a longer host
// or a missing "//" makes it another origin. "/a//" becomes "/a/" because only one trailing slash
// goes, and "%2525" decodes once to "%25".
INSTANTIATE_TEST_SUITE_P(
    Addresses, RequestPath,
    ::testing::Values(
        PathCase{"zentrova://app.localhost", ""}, PathCase{"zentrova://app.localhost/", ""},
        PathCase{"zentrova://app.localhost/a/b/", "/a/b"},
        PathCase{"zentrova://app.localhost/a//", "/a/"},
        PathCase{"zentrova://app.localhost/a?x=/y", "/a"},
        PathCase{"zentrova://app.localhost/a#f?x", "/a"},
        PathCase{"zentrova://app.localhost?x", ""}, PathCase{"zentrova://app.localhost/?x", ""},
        PathCase{"ZENTROVA://App.Localhost/Mini", "/Mini"},
        // Another origin is the empty path.
        PathCase{"https://app.localhost/a", ""}, PathCase{"zentrova://app.localhost.x/a", ""},
        PathCase{"zentrova://app.localhostx/a", ""}, PathCase{"zentrova://app.localhost:1/a", ""},
        PathCase{"zentrova:app.localhost/a", ""}, PathCase{"", ""},
        // Percent-decoding: hex in either case; a "%" without two hex digits stays.
        PathCase{"zentrova://app.localhost/%41%4a%4A", "/AJJ"},
        PathCase{"zentrova://app.localhost/a%20b", "/a b"},
        PathCase{"zentrova://app.localhost/%zz%4", "/%zz%4"},
        PathCase{"zentrova://app.localhost/%", "/%"},
        PathCase{"zentrova://app.localhost/%2525", "/%25"},
        PathCase{"zentrova://app.localhost/%2F", "//"},
        PathCase{"zentrova://app.localhost/x%3Fy", "/x?y"},
        // The trailing "/" is dropped before decoding, so an encoded one stays.
        PathCase{"zentrova://app.localhost/a%2F", "/a/"},
        PathCase{"zentrova://app.localhost/caf%C3%A9", "/caf\xC3\xA9"},
        PathCase{"zentrova://app.localhost/%F0%9F%8E%B5", "/\xF0\x9F\x8E\xB5"},
        PathCase{"zentrova://app.localhost/gr\xC3\xBC\xC3\x9F"
                 "e",
                 "/gr\xC3\xBC\xC3\x9F"
                 "e"},
        // Ill-formed UTF-8: one U+FFFD per maximal ill-formed subsequence.
        PathCase{"zentrova://app.localhost/%FF", "/" FFFD},
        PathCase{"zentrova://app.localhost/a%C3", "/a" FFFD},
        PathCase{"zentrova://app.localhost/%C3%28", "/" FFFD "("},
        PathCase{"zentrova://app.localhost/%E2%82", "/" FFFD},
        PathCase{"zentrova://app.localhost/%E2%82x", "/" FFFD "x"},
        PathCase{"zentrova://app.localhost/%F0%9F%8E", "/" FFFD},
        PathCase{"zentrova://app.localhost/%C0%AF", "/" FFFD FFFD},
        PathCase{"zentrova://app.localhost/%ED%A0%80", "/" FFFD FFFD FFFD},
        PathCase{"zentrova://app.localhost/%F4%90%80%80", "/" FFFD FFFD FFFD FFFD},
        PathCase{"zentrova://app.localhost/%80%BF", "/" FFFD FFFD},
        PathCase{"zentrova://app.localhost/%E0%80%80", "/" FFFD FFFD FFFD},
        PathCase{"zentrova://app.localhost/\xFFz", "/" FFFD "z"}));

// A textual prefix is not enough: ":80" begins with the origin's ":8", yet it yields the empty
// path because what follows the origin must start a path.
TEST(RequestPath, TakesAnyOrigin) {
    EXPECT_EQ(request_path("http://127.0.0.1:8/a/", "http://127.0.0.1:8"), "/a");
    EXPECT_EQ(request_path("http://127.0.0.1:80/a", "http://127.0.0.1:8"), "");
}

// The first list covers the lowest and highest value of each sequence length, the empty string and
// U+FFFD itself, and all pass unchanged. The second holds a stray continuation byte, overlong
// forms, a surrogate, values above U+10FFFF, an invalid lead byte and a truncated sequence;
// repairing each must give valid UTF-8.
TEST(Utf8, WellFormedTextPassesUnchanged) {
    for (std::string_view text :
         {"", "ascii", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
          "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD"}) {
        EXPECT_TRUE(is_valid_utf8(text)) << text;
        EXPECT_EQ(to_valid_utf8(text), text);
    }
    for (std::string_view text : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x90\x80"}) {
        EXPECT_FALSE(is_valid_utf8(text)) << text;
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(text)));
    }
}

}  // namespace
}  // namespace zr::assets
