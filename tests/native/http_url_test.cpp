#include "bridge/http_url.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

struct NormalCase {
    const char* given;
    const char* expected;
};
void PrintTo(const NormalCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.given);
}

class ParseHttpUrl : public testing::TestWithParam<NormalCase> {};

TEST_P(ParseHttpUrl, GivesTheNormalisedForm) {
    auto url = parse_http_url(GetParam().given);
    ASSERT_TRUE(url) << GetParam().given;
    EXPECT_EQ(url->text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseHttpUrl,
    testing::Values(
        NormalCase{"HTTP://EXAMPLE.COM", "http://example.com/"},
        NormalCase{"https://Radio.Example:443/api/nowplaying",
                   "https://radio.example/api/nowplaying"},
        NormalCase{"http://h.example:80", "http://h.example/"},
        NormalCase{"http://h.example:8080?x=1", "http://h.example:8080/?x=1"},
        NormalCase{"http://h.example/a/./b/../c", "http://h.example/a/c"},
        NormalCase{"http://h.example/a b?c d#e f", "http://h.example/a%20b?c%20d#e%20f"},
        NormalCase{"http://h.example/\xC3\xA4?q=\xC3\xB6", "http://h.example/%C3%A4?q=%C3%B6"},
        NormalCase{"http://h.example/%7e%20", "http://h.example/%7e%20"},
        NormalCase{"http://h.example/\"<>`{}?'\"", "http://h.example/%22%3C%3E%60%7B%7D?%27%22"},
        NormalCase{"  http://h.example/a\tb\n  ", "http://h.example/ab"},
        NormalCase{"http://127.0.0.1:9/x#frag", "http://127.0.0.1:9/x#frag"},
        NormalCase{"http://[::1]:8080", "http://[::1]:8080/"},
        NormalCase{"https://user:pw@h.example/", "https://h.example/"}));

TEST(ParseHttpUrl, RefusesRelativeAndOtherSchemes) {
    for (const char* text :
         {"/api", "api/nowplaying", "", "ftp://h.example/file", "file:///etc/passwd",
          "ws://h.example/", "http://", "mailto:a@b", "http://h.example:99999/"}) {
        EXPECT_FALSE(parse_http_url(text)) << text;
    }
}

TEST(ParseHttpUrl, TakesOutPercentDecodedCredentials) {
    auto url = parse_http_url("http://us%65r:p%40ss%3Aw@h.example:81/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->credentials, "user:p@ss:w");
    EXPECT_EQ(url->text, "http://h.example:81/x");
    EXPECT_EQ(url->port, 81);

    EXPECT_EQ(parse_http_url("http://user@h.example/")->credentials, "user:");
    EXPECT_EQ(parse_http_url("http://h.example/")->credentials, std::nullopt);
}

TEST(ParseHttpUrl, KnowsSchemeHostAndDefaultPort) {
    auto url = parse_http_url("HTTPS://Music.Example/song/1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "music.example");
    EXPECT_EQ(url->port, 443);
}

// Whether credentials follow a redirect from `from` to `to`.
TEST(SameAuthority, ComparesSchemeHostAndPort) {
    struct Case {
        const char* from;
        const char* to;
        bool same;
    };
    for (const auto& [from, to, same] : std::initializer_list<Case>{
             {"http://h.example/a", "http://H.example:80/b", true},
             {"HTTPS://H.example:8443/a", "https://h.example:8443/b", true},
             {"http://h.example/a", "https://h.example/a", false},
             {"https://h.example:8443/a", "http://h.example:8443/a", false},
             {"http://h.example:8443/a", "https://h.example:8443/a", false},
             {"http://h.example/a", "http://other.example/a", false},
             {"http://h.example/a", "http://h.example:81/a", false},
         }) {
        EXPECT_EQ(same_authority(*parse_http_url(from), *parse_http_url(to)), same)
            << from << " -> " << to;
    }
}

}  // namespace
}  // namespace zr::bridge
