/*
 * Tests read_metadata and tooltip_text. read_metadata accepts Metadata as a JSON object whose
 * title, artist, album and cover members are optional, or as an array of exactly four values in
 * that order. tooltip_text adds a second line with artist and title only when both are present.
 * Three parameterised suites list accepted inputs with expected fields, rejected inputs with the
 * exact complaint, and tooltip cases.
 */
#include "bridge/metadata.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

using platform::shell::Json;

struct Accepted {
    const char* json;
    Metadata expected;
};
// Printing only the JSON text names a failing parameter by its input.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << testing::PrintToString(c.json);
}

class ReadMetadataAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ReadMetadataAccepts, TheObjectAndArrayForms) {
    auto metadata = read_metadata(Json::parse(GetParam().json));
    ASSERT_TRUE(metadata.ok()) << metadata.error().message;
    const Metadata& expected = GetParam().expected;
    EXPECT_EQ(metadata.value().title, expected.title);
    EXPECT_EQ(metadata.value().artist, expected.artist);
    EXPECT_EQ(metadata.value().album, expected.album);
    EXPECT_EQ(metadata.value().cover, expected.cover);
}

// null and absent members read as empty, unknown members are ignored, and an empty string is kept
// as a value.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadMetadataAccepts,
    testing::Values(Accepted{R"({"title":"T","artist":"A","album":"S","cover":"https://c/x.png"})",
                             {"T", "A", "S", "https://c/x.png"}},
                    Accepted{R"({"title":null,"artist":"A"})",
                             {std::nullopt, "A", std::nullopt, std::nullopt}},
                    Accepted{R"({"title":"","extra":5,"cover":null})",
                             {"", std::nullopt, std::nullopt, std::nullopt}},
                    Accepted{R"({})", {}},
                    Accepted{R"(["T","A","S",null])", {"T", "A", "S", std::nullopt}},
                    Accepted{R"([null,null,null,null])", {}}));

struct Rejected {
    const char* json;
    const char* complaint;
};
void PrintTo(const Rejected& c, std::ostream* os) {
    *os << testing::PrintToString(c.json);
}

class ReadMetadataRejects : public testing::TestWithParam<Rejected> {};

TEST_P(ReadMetadataRejects, WithTheReadersComplaint) {
    auto metadata = read_metadata(Json::parse(GetParam().json));
    ASSERT_FALSE(metadata.ok());
    EXPECT_EQ(metadata.error().message, GetParam().complaint);
}

// Short and long arrays get different complaints. Wrong types name the value where it is a scalar,
// and members must be strings or null.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadMetadataRejects,
    testing::Values(
        Rejected{R"(["T","A","S"])", "invalid length 3, expected struct Metadata with 4 elements"},
        Rejected{R"([])", "invalid length 0, expected struct Metadata with 4 elements"},
        Rejected{R"(["T","A","S","C","X"])", "invalid length 5, expected fewer elements in array"},
        Rejected{R"("T")", "invalid type: string \"T\", expected struct Metadata"},
        Rejected{R"(5)", "invalid type: integer `5`, expected struct Metadata"},
        Rejected{R"(true)", "invalid type: boolean `true`, expected struct Metadata"},
        Rejected{R"(null)", "invalid type: null, expected struct Metadata"},
        Rejected{R"({"title":5})", "invalid type: integer `5`, expected a string"},
        Rejected{R"({"cover":{"src":"x"}})", "invalid type: map, expected a string"},
        Rejected{R"(["T",false,"S",null])", "invalid type: boolean `false`, expected a string"}));

struct TooltipCase {
    Metadata metadata;
    const char* expected;
};
// Cases are named by their expected text.
void PrintTo(const TooltipCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.expected);
}

class Tooltip : public testing::TestWithParam<TooltipCase> {};

TEST_P(Tooltip, NeedsArtistAndTitle) {
    EXPECT_EQ(tooltip_text(GetParam().metadata), GetParam().expected);
}

// Both artist and title present, even as empty strings, give the second line; with either missing
// only the first line remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tooltip,
    testing::Values(
        TooltipCase{{"Song", "Band", "Station", "https://c"}, "ZENTROVA Radio\nBand \u2013 Song"},
        TooltipCase{{std::nullopt, "Band", "Station", std::nullopt}, "ZENTROVA Radio"},
        TooltipCase{{"Song", std::nullopt, std::nullopt, std::nullopt}, "ZENTROVA Radio"},
        TooltipCase{{"", "", std::nullopt, std::nullopt}, "ZENTROVA Radio\n \xE2\x80\x93 "},
        TooltipCase{{}, "ZENTROVA Radio"}));

}  // namespace
}  // namespace zr::bridge
