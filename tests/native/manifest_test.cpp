/*
 * Tests the update manifest reader. parse_manifest turns a JSON value into an UpdateManifest or an
 * exact error message. parse_json reads raw bytes under a nesting bound, and is_rfc3339 checks
 * publication dates. platform_keys builds the lookup keys for a platform, and select_installer
 * tries those keys in order against platforms, or falls back to the top-level url and signature
 * when platforms is absent. Helpers reduce each case to a text and an expected value or message.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/rfc3339.h"

namespace zr::update {
namespace {

// The text passes through Json::parse first, so these cases are well-formed JSON and only the
// manifest rules are under test.
Result<UpdateManifest> parse(const char* text) {
    return parse_manifest(Json::parse(text));
}

// An empty string means the manifest was accepted, so cases compare success and failure the same
// way.
std::string error_of(const char* text) {
    auto manifest = parse(text);
    return manifest ? "" : manifest.error().message;
}

TEST(Manifest, ReadsEveryMember) {
    // The leading "v" is dropped from version and the unknown member extra is ignored. pub_date is
    // kept exactly as written, fraction and offset included.
    auto manifest = parse(R"({"version": "v2.12.0-rc.1", "notes": "fixes", "extra": [1],
        "pub_date": "2024-05-01T12:30:00.5+02:00",
        "platforms": {"windows-x86_64": {"url": "https://h/a.exe", "signature": "c2ln"}}})");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest.value().version.to_string(), "2.12.0-rc.1");
    EXPECT_EQ(manifest.value().notes, "fixes");
    EXPECT_EQ(manifest.value().pub_date, "2024-05-01T12:30:00.5+02:00");
    ASSERT_TRUE(manifest.value().platforms);
    EXPECT_EQ(manifest.value().platforms->at("windows-x86_64").url, "https://h/a.exe");
    EXPECT_EQ(manifest.value().platforms->at("windows-x86_64").signature, "c2ln");
    // With no top-level url the optional stays empty; installers then come only from platforms.
    EXPECT_FALSE(manifest.value().url);
}

TEST(Manifest, NameStandsInForVersionAndNullForAbsent) {
    // Every leading "v" is stripped ("vvv1.0.0" reads as 1.0.0), name is read when version is
    // absent, and null counts as absent for optional members.
    auto manifest = parse(R"({"name": "vvv1.0.0", "notes": null, "pub_date": null,
        "platforms": null, "url": "https://h/x.zip", "signature": "s"})");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest.value().version.to_string(), "1.0.0");
    EXPECT_FALSE(manifest.value().notes);
    EXPECT_FALSE(manifest.value().pub_date);
    EXPECT_FALSE(manifest.value().platforms);
    EXPECT_EQ(manifest.value().url, "https://h/x.zip");
}

TEST(Manifest, RejectsInvalidManifests) {
    struct {
        const char* json;
        std::string error;
    } cases[] = {
        {R"([])", "invalid type: expected the manifest to be a JSON object"},
        {R"({})", "missing field `version`"},
        {R"({"version": null})", "missing field `version`"},
        {R"({"version": 2})", "invalid type for `version`: expected a string"},
        {R"({"version": "2.0"})", "invalid value for `version`: 2.0 is not a semantic version"},
        {R"({"name": "x1.0.0"})", "invalid value for `name`: x1.0.0 is not a semantic version"},
        {R"({"version": "1.0.0", "pub_date": "yesterday"})",
         "invalid value for `pub_date`: yesterday"},
        {R"({"version": "1.0.0", "pub_date": 5})",
         "invalid type for `pub_date`: expected a string"},
        {R"({"version": "1.0.0", "notes": []})", "invalid type for `notes`: expected a string"},
        {R"({"version": "1.0.0", "platforms": []})",
         "invalid type for `platforms`: expected an object"},
        {R"({"version": "1.0.0", "platforms": {"a": 1}})",
         "invalid type for `platforms.a`: expected an object"},
        {R"({"version": "1.0.0", "platforms": {"a": {"url": "https://h/"}}})",
         "missing field `signature`"},
        {R"({"version": "1.0.0", "platforms": {"a": {"signature": "s"}}})", "missing field `url`"},
        {R"({"version": "1.0.0", "signature": 1})",
         "invalid type for `signature`: expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.json), c.error) << c.json;
    }
    // Only the prefix of url errors is pinned, so the wording after it may vary without failing
    // the test.
    EXPECT_NE(
        error_of(R"({"version": "1.0.0", "url": "no scheme"})").find("invalid value for `url`"),
        std::string::npos);
    EXPECT_NE(
        error_of(R"({"version": "1.0.0", "platforms": {"a": {"url": "::", "signature": "s"}}})")
            .find("invalid value for `url`"),
        std::string::npos);
}

TEST(Manifest, JsonErrorsCarryTheReadersText) {
    // A truncated text fails with a message holding "parse error", while the two bytes of an empty
    // object read.
    auto json = parse_json(Bytes{'{', '"', 'v'});
    ASSERT_FALSE(json);
    EXPECT_NE(json.error().message.find("parse error"), std::string::npos);
    ASSERT_TRUE(parse_json(Bytes{'{', '}'}));
}

// A valid manifest whose ignored member `extra` holds arrays nested so that the whole text
// reaches `levels` levels.
std::string nested_manifest(std::size_t levels) {
    // The outer object is one level, so extra holds levels - 1 nested arrays; levels 3 gives
    // "[[]]" inside the object.
    std::size_t inner = levels - 1;
    return R"({"version": "3.0.0", "url": "https://h/a.exe", "signature": "s", "extra": )" +
           std::string(inner, '[') + std::string(inner, ']') + "}";
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

Result<Json> read(const std::string& text) {
    return parse_json(Bytes(text.begin(), text.end()));
}

// The reader's text for a level opened beyond the bound at `byte` (counted from 1).
std::string too_deep_at(std::size_t byte) {
    // Bytes are counted from 1 and the bound is max_manifest_depth, so a message names the first
    // level past the limit.
    return "parse error at byte " + std::to_string(byte) + ": the JSON text nests deeper than " +
           std::to_string(max_manifest_depth) + " levels";
}

TEST(Manifest, TheReaderRefusesNestingBeyondItsBound) {
    const std::size_t bound = max_manifest_depth;
    const std::string beyond = nested_manifest(bound + 1);
    // Brackets inside texts open no level, past an escaped quote and an escaped backslash too.
    const std::string notes = std::string(100, '[') + "\"" + std::string(40, '{') + "\\";
    // The escaped backslash just before the closing quote must leave that quote closing the text.
    // The 40 brackets in "a" must then also stay inside a text.
    const std::string in_text = R"({"version": "3.0.0", "notes": ")" + std::string(100, '[') +
                                "\\\"" + std::string(40, '{') + R"(\\", "a": ")" +
                                std::string(40, '[') + "\"}";
    struct {
        const char* name;
        std::string text;
        std::string error;  // empty: read
    } cases[] = {
        {"at the bound", nested_manifest(bound), ""},
        {"one level more", beyond, too_deep_at(beyond.find_last_of('[') + 1)},
        {"objects", repeated(R"({"a": )", bound + 1) + "1" + std::string(bound + 1, '}'),
         too_deep_at(bound * 6 + 1)},
        {"a million levels", std::string(1'000'000, '[') + std::string(1'000'000, ']'),
         too_deep_at(bound + 1)},
        {"16 MiB never closed", std::string(std::size_t{16} << 20, '['), too_deep_at(bound + 1)},
        {"brackets inside a text", in_text, ""},
    };
    for (const auto& c : cases) {
        auto json = read(c.text);
        EXPECT_EQ(json ? "" : json.error().message, c.error) << c.name;
    }
    // A text exactly at the bound also passes parse_manifest, so the depth limit does not refuse a
    // valid manifest.
    auto at_bound = read(nested_manifest(bound));
    ASSERT_TRUE(at_bound);
    EXPECT_TRUE(parse_manifest(at_bound.value()));
    EXPECT_EQ(read(in_text).value()["notes"], notes);
}

TEST(Rfc3339, AcceptsOnlyFullDateTimes) {
    // Lower-case t and z, a leap second 60, February 29 in leap years including 2000, a nine-digit
    // fraction, offsets up to 23:59 and year 0000 all pass.
    for (const char* valid :
         {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-02-29T00:00:00Z",
          "2000-02-29T23:59:60Z", "2024-05-01T12:30:00.123456789+05:30",
          "2024-12-31T23:59:59-23:59", "0000-01-01T00:00:00Z"}) {
        EXPECT_TRUE(is_rfc3339(valid)) << valid;
    }
    // Rejected: missing seconds or offset, February 29 in 2023 and 1900, months and days out of
    // range, hour 24, minute 60, second 61, an empty fraction, an offset without colon or of 24
    // hours, trailing text or space, a space separator and short year or month.
    for (const char* invalid : {"",
                                "2024-05-01",
                                "2024-05-01T12:30Z",
                                "2024-05-01T12:30:00",
                                "2023-02-29T00:00:00Z",
                                "1900-02-29T00:00:00Z",
                                "2024-13-01T00:00:00Z",
                                "2024-00-10T00:00:00Z",
                                "2024-04-31T00:00:00Z",
                                "2024-05-01T24:00:00Z",
                                "2024-05-01T12:60:00Z",
                                "2024-05-01T12:30:61Z",
                                "2024-05-01T12:30:00.Z",
                                "2024-05-01T12:30:00+0200",
                                "2024-05-01T12:30:00+24:00",
                                "2024-05-01T12:30:00Zjunk",
                                "2024-05-01 12:30:00Z",
                                "24-05-01T12:30:00Z",
                                "2024-5-01T12:30:00Z",
                                "2024-05-01T12:30:00+02:00 "}) {
        EXPECT_FALSE(is_rfc3339(invalid)) << invalid;
    }
}

TEST(PlatformKeys, KindFirstOnlyWhenKnown) {
    // "nsis" puts the kind-specific key first with the plain key as fallback; "unknown" and "pkg"
    // give only the plain key.
    EXPECT_EQ(platform_keys("windows", "x86_64", "nsis"),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(platform_keys("linux", "x86_64", "unknown"),
              (std::vector<std::string>{"linux-x86_64"}));
    EXPECT_EQ(platform_keys("linux", "aarch64", "pkg"),
              (std::vector<std::string>{"linux-aarch64"}));
}

TEST(SelectInstaller, TriesTheKeysInOrder) {
    auto manifest = parse(R"({"version": "1.0.0", "url": "https://h/top", "signature": "top",
        "platforms": {"windows-x86_64": {"url": "https://h/plain", "signature": "p"},
                      "windows-x86_64-nsis": {"url": "https://h/nsis", "signature": "n"}}})");
    ASSERT_TRUE(manifest);
    auto keys = platform_keys("windows", "x86_64", "nsis");
    // The nsis entry wins because its key comes first, though both keys exist.
    EXPECT_EQ(select_installer(manifest.value(), keys).value().url, "https://h/nsis");
    EXPECT_EQ(select_installer(manifest.value(), {"windows-x86_64"}).value().signature, "p");
    // The error lists every key tried, in order, in its message.
    auto missing = select_installer(manifest.value(), platform_keys("linux", "x86_64", "deb"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error().message,
        "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found "
        "in the response `platforms` object");
}

TEST(SelectInstaller, TopLevelEntryWithoutPlatforms) {
    struct {
        const char* json;
        std::string result;
    } cases[] = {
        {R"({"version": "1.0.0", "url": "https://h/a", "signature": "s"})", "https://h/a s"},
        {R"({"version": "1.0.0", "signature": "s"})",
         "the `url` field was not set on the updater response"},
        {R"({"version": "1.0.0", "url": "https://h/a"})",
         "the `signature` field was not set on the updater response"},
    };
    for (const auto& c : cases) {
        // Each case must parse, since value() is taken without a check.
        auto entry = select_installer(parse(c.json).value(), {"linux-x86_64"});
        EXPECT_EQ(entry ? entry.value().url + " " + entry.value().signature : entry.error().message,
                  c.result);
    }
}

}  // namespace
}  // namespace zr::update
