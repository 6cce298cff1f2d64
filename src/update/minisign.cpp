/*
 * Checks a downloaded update against a minisign public key and signature, each given as Base64 of
 * the minisign text. decode_public_key and decode_signature undo the outer Base64, split the text
 * into lines and decode the binary record on the second line. verify uses libsodium to check the
 * Ed25519 signature over the data, or over its BLAKE2b hash for a prehashed signature. It also
 * checks the global signature over the signature bytes and the trusted comment. verify_update runs
 * these steps in order and then compares any version: field of the trusted comment with the
 * version the endpoint announced.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "update/semver.h"

namespace zr::update::minisign {
namespace {

// The third line of a signature must start with this text; the rest of that line is the trusted
// comment.
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Exact decoded size of the public key record: two algorithm bytes, then the key id from offset 2
// and the key from offset 10, as decode_public_key copies them.
constexpr std::size_t public_key_record = 42;
// Exact decoded size of the signature record, laid out the same way, with the signature from
// offset 10.
constexpr std::size_t signature_record = 74;

bool sodium_ready() {
    // The function-local static runs sodium_init once per process, thread-safely. A negative
    // result means libsodium failed to start, while 0, and 1 for already started, both count as
    // ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<Bytes> base64_decode(std::string_view text) {
    // An upper bound on the decoded size: 8 Base64 characters get a 9-byte buffer for at most 6
    // bytes.
    Bytes bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, and end must reach the end of the text, so whitespace or trailing
    // garbage makes the input invalid rather than cutting it short.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines of a text, each without its line ending.
std::vector<std::string> lines_of(const Bytes& bytes) {
    // Splits on LF only. Empty lines in the middle are kept, a final line without LF is kept only
    // if non-empty, and a trailing CR is dropped: "a\r\nb\n" gives a and b.
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    for (auto& each : lines) {
        if (!each.empty() && each.back() == '\r') {
            each.pop_back();
        }
    }
    return lines;
}

struct DecodedText {
    std::vector<std::string> lines;
    Bytes record;  // the Base64 record of the second line
};

// At least `count` lines, the second one the Base64 of a `size`-byte record.
Result<DecodedText> decode_text(std::string_view base64_text, std::size_t count, std::size_t size,
                                const char* what) {
    // The argument is Base64 of the whole text; its lines are read and the second line is decoded
    // again.
    auto text = base64_decode(base64_text);
    if (!text) {
        return make_error(std::string("the ") + what + " is not valid Base64");
    }
    DecodedText decoded{lines_of(*text), {}};
    // Both callers pass a count of at least 2, so this check also guarantees that lines[1] exists.
    if (decoded.lines.size() < count) {
        return make_error(std::string("the ") + what + " lacks its lines");
    }
    auto record = base64_decode(decoded.lines[1]);
    // The record must have exactly the expected size, which keeps each later copy_into within
    // bounds.
    if (!record || record->size() != size) {
        return make_error(std::string("the ") + what + " holds an invalid key record");
    }
    decoded.record = std::move(*record);
    return decoded;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const Bytes& source, std::size_t offset) {
    // Copies N bytes from offset with no bounds check; callers rely on the size checks made
    // before.
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

std::string_view strip_v(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
    return text;
}

bool same_version(std::string_view a, std::string_view b) {
    auto parsed_a = Semver::parse(a);
    auto parsed_b = Semver::parse(b);
    // Both texts are compared as semantic versions when both parse; if either does not, they must
    // match exactly.
    return parsed_a && parsed_b ? *parsed_a == *parsed_b : a == b;
}

}  // namespace

Result<PublicKey> decode_public_key(std::string_view base64_text) {
    auto text = decode_text(base64_text, 2, public_key_record, "public key");
    if (!text) {
        return text.error();
    }
    const Bytes& record = text.value().record;
    // Only the Ed algorithm is accepted for a key.
    if (record[0] != 'E' || record[1] != 'd') {
        return make_error("the public key is not an Ed25519 key");
    }
    PublicKey key;
    copy_into(key.key_id, record, 2);
    copy_into(key.key, record, 10);
    return key;
}

Result<Signature> decode_signature(std::string_view base64_text) {
    // A signature text needs at least four lines; lines[0] is never read.
    auto text = decode_text(base64_text, 4, signature_record, "signature");
    if (!text) {
        return text.error();
    }
    const Bytes& record = text.value().record;
    const std::string& comment = text.value().lines[2];
    // The fourth line is the Base64 of the global signature, which must decode to exactly 64
    // bytes.
    auto global = base64_decode(text.value().lines[3]);
    // rfind at position 0 works as a starts-with test.
    if (comment.rfind(trusted_prefix, 0) != 0 || !global || global->size() != 64) {
        return make_error("the signature lacks a valid trusted comment");
    }
    Signature signature;
    // The algorithm is copied unchecked here; verify decides between Ed and ED.
    copy_into(signature.algorithm, record, 0);
    copy_into(signature.key_id, record, 2);
    copy_into(signature.signature, record, 10);
    signature.trusted_comment = comment.substr(trusted_prefix.size());
    copy_into(signature.global_signature, *global, 0);
    return signature;
}

Status verify(const PublicKey& key, const Signature& signature,
              std::span<const std::uint8_t> message) {
    if (!sodium_ready()) {
        return make_error("the signature cannot be checked: libsodium did not start");
    }
    // A signature made with another key is reported as such, before any cryptographic check.
    if (key.key_id != signature.key_id) {
        return make_error(different_key_error);
    }
    // ED marks a signature over the BLAKE2b hash of the data and Ed a signature over the data
    // itself; any other algorithm is refused.
    bool prehashed = signature.algorithm == std::array<std::uint8_t, 2>{'E', 'D'};
    if (!prehashed && signature.algorithm != std::array<std::uint8_t, 2>{'E', 'd'}) {
        return make_error("the signature uses an unknown algorithm");
    }
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    if (prehashed) {
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr,
                           0);
        // message now views the local digest, which outlives both checks below.
        message = digest;
    }
    // The global signature covers the signature bytes followed by the trusted comment, so a
    // comment changed in any way, its version field included, fails the second check.
    Bytes signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    // Both checks must pass, and either failing gives the same verification error.
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0 ||
        crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0) {
        return make_error(verification_error);
    }
    return {};
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view prefix = "version:";
    while (true) {
        // Fields are tab-separated, and the first one starting with version: wins with its leading
        // v's removed: "timestamp:1\tversion:v1.2.0" gives 1.2.0. With no such field the result is
        // nullopt.
        std::size_t tab = trusted_comment.find('\t');
        std::string_view field = trusted_comment.substr(0, tab);
        if (field.substr(0, prefix.size()) == prefix) {
            return std::string(strip_v(field.substr(prefix.size())));
        }
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        trusted_comment.remove_prefix(tab + 1);
    }
}

Status verify_update(std::string_view pubkey_base64, std::string_view signature_base64,
                     std::span<const std::uint8_t> bytes, std::string_view version) {
    auto key = decode_public_key(pubkey_base64);
    if (!key) {
        return key.error();
    }
    auto signature = decode_signature(signature_base64);
    if (!signature) {
        return signature.error();
    }
    // The version comparison runs only after both signatures check out, so the version read comes
    // from a comment the key signed.
    if (auto status = verify(key.value(), signature.value(), bytes); !status) {
        return status;
    }
    auto signed_for = signed_version(signature.value().trusted_comment);
    // A trusted comment without a version field skips this comparison.
    if (signed_for && !same_version(*signed_for, version)) {
        return make_error("The update was signed for version " + *signed_for +
                          " but the update endpoint announced version " + std::string(version) +
                          ". The endpoint response may have been tampered with to force "
                          "installing a different release.");
    }
    return {};
}

}  // namespace zr::update::minisign
