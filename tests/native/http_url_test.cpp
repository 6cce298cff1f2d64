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

TEST(SameAuthority, ComparesHostAndPort) {
    auto a = *parse_http_url("http://h.example/a");
    EXPECT_TRUE(same_authority(a, *parse_http_url("http://H.example:80/b")));
    EXPECT_FALSE(same_authority(a, *parse_http_url("https://h.example/a")));
    EXPECT_FALSE(same_authority(a, *parse_http_url("http://other.example/a")));
    EXPECT_FALSE(same_authority(a, *parse_http_url("http://h.example:81/a")));
}

}  // namespace
}  // namespace zr::bridge
