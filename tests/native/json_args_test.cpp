#include "bridge/json_args.h"

#include <gtest/gtest.h>

#include <array>

namespace zr::bridge {
namespace {

TEST(DescribeValue, NamesEachKindAsTheReaderDoes) {
    EXPECT_EQ(invalid_type(Json(5), "a string"), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(invalid_type(Json(-5), "x"), "invalid type: integer `-5`, expected x");
    EXPECT_EQ(invalid_type(Json(1.5), "x"), "invalid type: floating point `1.5`, expected x");
    EXPECT_EQ(invalid_type(Json(true), "x"), "invalid type: boolean `true`, expected x");
    EXPECT_EQ(invalid_type(Json(nullptr), "x"), "invalid type: null, expected x");
    EXPECT_EQ(invalid_type(Json("a\"b"), "x"), "invalid type: string \"a\\\"b\", expected x");
    EXPECT_EQ(invalid_type(Json::array(), "x"), "invalid type: sequence, expected x");
    EXPECT_EQ(invalid_type(Json::object(), "x"), "invalid type: map, expected x");
}

TEST(TupleLength, FewerAndMoreElementsHaveTheirOwnExpectation) {
    EXPECT_EQ(tuple_length_complaint(3, 4, "struct Metadata"),
              "invalid length 3, expected struct Metadata with 4 elements");
    EXPECT_EQ(tuple_length_complaint(5, 4, "struct Metadata"),
              "invalid length 5, expected fewer elements in array");
    EXPECT_EQ(tuple_length_complaint(4, 4, "struct Metadata"), std::nullopt);
}

TEST(ReadTextArgument, TakesTextAndNamesWhatIsWrong) {
    Json args = {{"key", "zr_eq"}, {"number", 5}, {"none", nullptr}};
    EXPECT_EQ(read_text_argument(args, "key").value, "zr_eq");
    EXPECT_EQ(read_text_argument(args, "number").complaint,
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_text_argument(args, "none").complaint, "invalid type: null, expected a string");
    EXPECT_EQ(read_text_argument(args, "missing").complaint, "missing required key missing");
    EXPECT_FALSE(read_text_argument(Json(nullptr), "key").value);
}

constexpr std::array<std::string_view, 2> fields = {"title", "artist"};

struct RepeatCase {
    const char* text;
    std::optional<std::string> expected;
};
void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class FindRepeatedField : public testing::TestWithParam<RepeatCase> {};

TEST_P(FindRepeatedField, LooksOnlyAtTheArgumentsOwnFields) {
    EXPECT_EQ(find_repeated_field(GetParam().text, "meta", fields), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FindRepeatedField,
    testing::Values(
        RepeatCase{R"({"meta":{"title":"a","title":"b"}})", "title"},
        RepeatCase{R"({"meta":{"title":"a","artist":"b","artist":null}})", "artist"},
        RepeatCase{R"({"meta":{"title":"a","artist":"b"}})", std::nullopt},
        // Unknown keys may repeat, and so may keys of nested values and of other arguments.
        RepeatCase{R"({"meta":{"x":1,"x":2}})", std::nullopt},
        RepeatCase{R"({"meta":{"title":"a","n":{"title":1,"title":2}}})", std::nullopt},
        RepeatCase{R"({"other":{"title":"a","title":"b"},"meta":{"title":"a"}})", std::nullopt},
        RepeatCase{R"({"list":[{"title":"a","title":"b"}],"meta":{}})", std::nullopt},
        RepeatCase{R"({"meta":["title","title"]})", std::nullopt},
        RepeatCase{R"({"meta":{"title":"a","title")", std::nullopt},
        RepeatCase{R"(not json)", std::nullopt}));

}  // namespace
}  // namespace zr::bridge
