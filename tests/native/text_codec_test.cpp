#include "bridge/text_codec.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

TEST(Base64, EncodesWithPaddingAndTheStandardAlphabet) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    for (const auto& [bytes, expected] :
         std::initializer_list<Case>{{"", ""},
                                     {"f", "Zg=="},
                                     {"fo", "Zm8="},
                                     {"foo", "Zm9v"},
                                     {"foobar", "Zm9vYmFy"},
                                     {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
                                     {"user:p@ss", "dXNlcjpwQHNz"}}) {
        EXPECT_EQ(base64_encode(bytes), expected) << bytes;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequence) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    for (const auto& [bytes, expected] : std::initializer_list<Case>{
             {"plain", "plain"},
             {"\xC3\xA4\xE2\x80\x93\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x80\x93\xF0\x9F\x98\x80"},
             {"a\xFFz", "a" + r + "z"},
             {"\xC3", r},                          // cut short at the end
             {"\xF0\x9F\x98z", r + "z"},           // three of four bytes: one replacement
             {"\xC0\x80", r + r},                  // overlong lead
             {"\xED\xA0\x80", r + r + r},          // surrogate
             {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
             {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
             {"\x80\xBF", r + r},                  // lone continuation bytes
             {std::string("a\0b", 3), std::string("a\0b", 3)}}) {
        EXPECT_EQ(utf8_lossy(bytes), expected);
    }
}

TEST(PercentDecode, DecodesHexPairsOnly) {
    EXPECT_EQ(percent_decode("p%40ss%3a%C3%A4"), "p@ss:\xC3\xA4");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode("a+b"), "a+b");
}

TEST(AsciiLower, LeavesOtherBytesAlone) {
    EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x84"), "content-type \xC3\x84");
}

}  // namespace
}  // namespace zr::bridge
