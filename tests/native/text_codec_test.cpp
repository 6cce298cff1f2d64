/*
 * Checks base64_encode against fixed outputs for each padding length, and checks that ascii_lower
 * changes only ASCII letters.
 */
#include "bridge/text_codec.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

TEST(Base64, EncodesWithPaddingAndTheStandardAlphabet) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    // Inputs of 1, 2 and 3 bytes give two, one and no '=' characters; the four-byte case includes
    // a zero byte and produces both '+' and '/'.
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

TEST(AsciiLower, LeavesOtherBytesAlone) {
    EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x84"), "content-type \xC3\x84");
}

}  // namespace
}  // namespace zr::bridge
