/*
 * Checks how proxy_settings_from picks the HTTP, HTTPS and no-proxy values from an environment
 * given as a map, through a lookup function that answers null for unset names. Each Case pairs a
 * map with the expected settings and runs as one parameterized test instance.
 */
#include "bridge/proxy_env.h"

#include <gtest/gtest.h>

#include <map>

namespace zr::bridge {
namespace {

using Environment = std::map<std::string, std::string>;

ProxySettings settings_for(const Environment& environment) {
    // The returned c_str pointers stay valid because environment outlives the call.
    return proxy_settings_from([&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

struct Case {
    const char* name;
    Environment environment;
    ProxySettings expected;
};
// Prints a case by its name in failure messages instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << testing::PrintToString(c.name);
}

class ProxyEnvironment : public testing::TestWithParam<Case> {};

TEST_P(ProxyEnvironment, PicksTheProxyOfEachScheme) {
    ProxySettings settings = settings_for(GetParam().environment);
    EXPECT_EQ(settings.http, GetParam().expected.http);
    EXPECT_EQ(settings.https, GetParam().expected.https);
    EXPECT_EQ(settings.no_proxy, GetParam().expected.no_proxy);
}

// Expected values read {http, https, no_proxy}. Lower-case names beat upper-case ones, an empty
// value counts as unset, ALL_PROXY fills only schemes left empty, and a non-empty REQUEST_METHOD
// makes HTTP_PROXY be ignored, since under CGI that name can come from a request's Proxy header.
// The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyEnvironment,
    testing::Values(
        Case{"none", {}, {}}, Case{"upper_case_http", {{"HTTP_PROXY", "p:1"}}, {"p:1", "", ""}},
        Case{"lower_case_http", {{"http_proxy", "p:1"}}, {"p:1", "", ""}},
        Case{"lower_case_wins",
             {{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:1"}},
             {"low:1", "", ""}},
        Case{"empty_lower_case_counts_as_unset",
             {{"https_proxy", ""}, {"HTTPS_PROXY", "up:2"}},
             {"", "up:2", ""}},
        Case{"https_both_cases",
             {{"https_proxy", "low:2"}, {"HTTPS_PROXY", "up:2"}},
             {"", "low:2", ""}},
        Case{"all_proxy_fills_both", {{"ALL_PROXY", "all:3"}}, {"all:3", "all:3", ""}},
        Case{"all_proxy_is_a_fallback",
             {{"all_proxy", "all:3"}, {"HTTPS_PROXY", "s:2"}},
             {"all:3", "s:2", ""}},
        Case{"no_proxy_lower_wins",
             {{"no_proxy", "a.example"}, {"NO_PROXY", "b.example"}},
             {"", "", "a.example"}},
        Case{"no_proxy_upper", {{"NO_PROXY", "127.0.0.1,.local"}}, {"", "", "127.0.0.1,.local"}},
        Case{"cgi_ignores_upper_case_http",
             {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "evil:1"}, {"HTTPS_PROXY", "s:2"}},
             {"", "s:2", ""}},
        Case{"empty_request_method_is_no_cgi",
             {{"REQUEST_METHOD", ""}, {"HTTP_PROXY", "p:1"}},
             {"p:1", "", ""}},
        Case{"cgi_keeps_lower_case_http",
             {{"REQUEST_METHOD", "GET"}, {"http_proxy", "p:1"}},
             {"p:1", "", ""}}),
    [](const auto& test) { return std::string(test.param.name); });

// for_scheme maps "http" and "https" to their own fields.
TEST(ProxySettings, ForSchemeChoosesByScheme) {
    ProxySettings settings{"h:1", "s:2", ""};
    EXPECT_EQ(settings.for_scheme("http"), "h:1");
    EXPECT_EQ(settings.for_scheme("https"), "s:2");
}

}  // namespace
}  // namespace zr::bridge
