#include "bridge/http_token.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

TEST(UpperCaseMethod, UsesTheFullMappingIntoAscii) {
    struct Case {
        const char* method;
        const char* expected;
    };
    for (const auto& [method, expected] :
         std::initializer_list<Case>{{"delete", "DELETE"},
                                     {"Get", "GET"},
                                     {"p\xC4\xB1t", "PIT"},  // dotless i
                                     {"\xC5\xBF"
                                      "earch",
                                      "SEARCH"},              // long s
                                     {"ma\xC3\x9F", "MASS"},  // sharp s
                                     {"\xEF\xAC\x81"
                                      "nd",
                                      "FIND"},                    // fi ligature
                                     {"\xEF\xAC\x86op", "STOP"},  // st ligature
                                     {"\xEF\xAC\x84y", "FFLY"},   // ffl ligature
                                     {"m-search_1", "M-SEARCH_1"},
                                     {"\xC3\xA4", "\xC3\xA4"}}) {  // ä keeps a non-ASCII upper case
        EXPECT_EQ(upper_case_method(method), expected) << method;
    }
}

TEST(IsToken, AcceptsTokenCharactersOnly) {
    for (const char* token : {"GET", "PROPFIND", "M-SEARCH", "X!#$%&'*+.^_`|~9"}) {
        EXPECT_TRUE(is_token(token)) << token;
    }
    for (const char* not_token : {"", "GE T", "GET\r\n", "G(ET)", "GÄT", "A/B", "A:B", "\"A\""}) {
        EXPECT_FALSE(is_token(not_token)) << not_token;
    }
}

TEST(IsHeaderValue, RefusesControlsButTab) {
    EXPECT_TRUE(is_header_value(""));
    EXPECT_TRUE(is_header_value("text/html; q=0.9\t ~"));
    EXPECT_TRUE(is_header_value("Gr\xC3\xBC\xC3\x9F"));
    EXPECT_FALSE(is_header_value("a\r\nInjected: yes"));
    EXPECT_FALSE(is_header_value("a\nb"));
    EXPECT_FALSE(is_header_value(std::string("a\0b", 3)));
    EXPECT_FALSE(is_header_value("a\x7F"));
}

}  // namespace
}  // namespace zr::bridge
