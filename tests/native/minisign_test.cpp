/*
 * Tests the update signature check against signatures made by a test signing tool. verify_update
 * must accept prehashed and legacy signatures from the right key. It must reject another key's
 * signatures, changed payload bytes, forged trusted comments and rewritten algorithm tags, and it
 * reports a tamper message when the trusted comment's version field differs from the offered
 * version. Helpers rewrite single lines or records of signature and key texts to build malformed
 * inputs, each of which must fail without crashing. signed_version is also tested on its own.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "update_support/minisign_tool.h"

namespace zr::update {
namespace {

using testing::base64_decode;
using testing::base64_encode;
using testing::bytes_of;
using testing::line_of;
using testing::MinisignTool;
using testing::replace_line;
using testing::SignOptions;

// The bytes every test signs; the tampered cases flip one bit of the byte at index 5.
const std::string payload = "MZ installer bytes \x01\x02\x03";
const char* tamper_text =
    "The update was signed for version {} but the update endpoint announced version {}. The "
    "endpoint response may have been tampered with to force installing a different release.";

// Fills the two placeholders of tamper_text in order: tampered("2.11.0", "2.12.0") reads "signed
// for version 2.11.0 but … announced version 2.12.0".
std::string tampered(std::string_view signed_for, std::string_view offered) {
    std::string text = tamper_text;
    // find returns the first placeholder still left, so the second replace lands on what was the
    // second one.
    text.replace(text.find("{}"), 2, signed_for);
    text.replace(text.find("{}"), 2, offered);
    return text;
}

const MinisignTool& key() {
    return testing::test_key();
}
const MinisignTool& other_key() {
    return testing::other_test_key();
}

TEST(Minisign, DecodesThePublicKeyOfTheRealProgram) {
    auto decoded = minisign::decode_public_key(key().public_key());
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The key's comment line names the key id as a little-endian hexadecimal number.
    std::string id;
    // Walks key_id from its last byte to its first, so the most significant byte of the
    // little-endian id is printed first.
    for (auto byte = decoded.value().key_id.rbegin(); byte != decoded.value().key_id.rend();
         ++byte) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", *byte);
        id += hex;
    }
    // minisign leaves out leading zeros there.
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    EXPECT_EQ(line_of(key().public_key(), 0), "untrusted comment: minisign public key " + id);
}

struct VerifyCase {
    const char* name;
    bool legacy;
    // Passed to the tool as std::nullopt when null.
    const char* comment;  // minisign's own comment when null
    bool other_key = false;
    bool tamper_byte = false;
    const char* offered = "2.12.0";
    // Compared with the error message verify_update returns, or with "" on success.
    std::string error;  // empty: verified
};

// The rows show the rules: only the first version field counts, a comment without one skips the
// check, leading v's are accepted, build metadata counts as a different version, and non-numeric
// versions compare as text.
TEST(Minisign, VerifiesSignaturesOfTheRealProgram) {
    const VerifyCase cases[] = {
        // name, legacy, trusted comment, other key, tampered byte, offered version, error
        {"prehashed", false, nullptr, false, false, "2.12.0", ""},
        {"legacy", true, nullptr, false, false, "2.12.0", ""},
        {"signed version", false, "version:2.12.0", false, false, "2.12.0", ""},
        {"v prefix", false, "timestamp:1\tversion:vv2.12.0", false, false, "2.12.0", ""},
        {"legacy signed", true, "version:2.12.0\tfile:x", false, false, "2.12.0", ""},
        {"no version", false, "timestamp:1\tfile:x\tmyversion:9", false, false, "2.12.0", ""},
        {"text versions", false, "version:nightly", false, false, "nightly", ""},
        {"other version", false, "version:2.11.0", false, false, "2.12.0",
         tampered("2.11.0", "2.12.0")},
        {"build metadata", false, "version:2.12.0+b1", false, false, "2.12.0",
         tampered("2.12.0+b1", "2.12.0")},
        {"first field", false, "version:2.12.0\tversion:1.0.0", false, false, "2.12.0", ""},
        {"other key", false, nullptr, true, false, "2.12.0", minisign::different_key_error},
        {"tampered", false, nullptr, false, true, "2.12.0", minisign::verification_error},
        {"tampered legacy", true, nullptr, false, true, "2.12.0", minisign::verification_error},
    };
    for (const auto& c : cases) {
        // Signs with the other key only for the "other key" row, but always verifies against
        // key(), so that row must fail with different_key_error.
        std::string signature =
            (c.other_key ? other_key() : key())
                .sign(payload,
                      {c.legacy, c.comment ? std::optional<std::string>(c.comment) : std::nullopt});
        Bytes bytes = bytes_of(payload);
        if (c.tamper_byte) {
            bytes[5] ^= 0x20;
        }
        Status status = minisign::verify_update(key().public_key(), signature, bytes, c.offered);
        // Success maps to "", so one comparison covers rows that must pass and rows that must
        // fail.
        EXPECT_EQ(status ? "" : status.error().message, c.error) << c.name;
    }
}

TEST(Minisign, TheTrustedCommentIsCoveredByTheGlobalSignature) {
    std::string signature = key().sign(payload, {false, "version:2.12.0"});
    ASSERT_TRUE(
        minisign::verify_update(key().public_key(), signature, bytes_of(payload), "2.12.0"));
    // Rewrites only the trusted comment and offers the matching version, so the tamper check alone
    // would pass; the failure must come from the global signature.
    std::string forged = replace_line(signature, 2, "trusted comment: version:2.13.0");
    Status status =
        minisign::verify_update(key().public_key(), forged, bytes_of(payload), "2.13.0");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, minisign::verification_error);
}

// Rewrites the algorithm of the signature's key record.
std::string with_algorithm(const std::string& signature, std::string_view algorithm) {
    // The second line is the base64 key record; its first two bytes are the algorithm tag.
    std::string record = base64_decode(line_of(signature, 1));
    record.replace(0, 2, algorithm);
    return replace_line(signature, 1, base64_encode(record));
}

// minisign tags legacy signatures "Ed" and prehashed ones "ED". Swapping the tag makes the check
// hash the payload the other way and fail, while any other spelling is refused as unknown.
TEST(Minisign, TheAlgorithmDecidesWhatIsSigned) {
    std::string prehashed = key().sign(payload);
    std::string legacy = key().sign(payload, {true, {}});
    struct {
        std::string signature;
        std::string error;
    } cases[] = {
        {with_algorithm(prehashed, "Ed"), minisign::verification_error},
        {with_algorithm(legacy, "ED"), minisign::verification_error},
        {with_algorithm(prehashed, "EE"), "the signature uses an unknown algorithm"},
        {with_algorithm(legacy, "ed"), "the signature uses an unknown algorithm"},
    };
    for (const auto& c : cases) {
        Status status =
            minisign::verify_update(key().public_key(), c.signature, bytes_of(payload), "1.0.0");
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, c.error);
    }
}

// The signature text without the last four characters of its global signature line, so that
// signature bytes go missing whatever the length of the text before it.
std::string cut_short(const std::string& signature) {
    // The whole signature text is decoded here; trailing newlines are cut off before the four
    // characters are dropped.
    std::string text = base64_decode(signature);
    text.resize(text.find_last_not_of('\n') + 1 - 4);
    return base64_encode(text);
}

TEST(Minisign, MalformedTextsFailWithoutCrashing) {
    std::string good = key().sign(payload);
    std::string record = base64_decode(line_of(good, 1));
    // A minisign signature record is 2 + 8 + 64 = 74 bytes, so 73 is one short, and the global
    // signature needs 64 bytes, so 63 is one short.
    const std::string signatures[] = {
        "",
        "not base64!",
        base64_encode("only one line\n"),
        base64_encode("c\n" + line_of(good, 1) + "\ntrusted comment: x\n"),
        replace_line(good, 1, base64_encode(record.substr(0, 73))),
        replace_line(good, 1, "%%%%"),
        replace_line(good, 2, "untrusted comment: x"),
        replace_line(good, 3, base64_encode(std::string(63, 'x'))),
        good + "=",
        cut_short(good),
    };
    for (const auto& signature : signatures) {
        Status status =
            minisign::verify_update(key().public_key(), signature, bytes_of(payload), "1.0.0");
        EXPECT_FALSE(status) << signature;
    }
    // A public key record is 2 + 8 + 32 = 42 bytes; the list tries 41 bytes, the prehashed tag
    // "ED" in place of the key's own, and a text missing its first character.
    std::string key_record = base64_decode(line_of(key().public_key(), 1));
    const std::string keys[] = {
        "",
        base64_encode("comment only\n"),
        replace_line(key().public_key(), 1, base64_encode(key_record.substr(0, 41))),
        replace_line(key().public_key(), 1, base64_encode("ED" + key_record.substr(2))),
        key().public_key().substr(1),
    };
    for (const auto& public_key : keys) {
        EXPECT_FALSE(minisign::decode_public_key(public_key)) << public_key;
        EXPECT_FALSE(minisign::verify_update(public_key, good, bytes_of(payload), "1.0.0"));
    }
}

// A field counts only if it starts with the exact, case-sensitive prefix "version:" right after a
// tab or at the start of the text. An empty value gives "", not nullopt, and a leading v is
// dropped.
TEST(SignedVersion, IsTheFirstVersionField) {
    struct {
        const char* comment;
        std::optional<std::string> version;
    } cases[] = {
        {"version:1.2.3", "1.2.3"},
        {"timestamp:1\tversion:v1.2.3\tfile:a", "1.2.3"},
        {"file:a\tversion:", ""},
        {"version:1\tversion:2", "1"},
        {"timestamp:1\tfile:version:1.0.0", std::nullopt},
        {" version:1.0.0", std::nullopt},
        {"", std::nullopt},
        {"Version:1.0.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minisign::signed_version(c.comment), c.version) << c.comment;
    }
}

}  // namespace
}  // namespace zr::update
