#pragma once
// Minisign signatures: the public key and signature texts (each carried as Base64 of the
// file's text) and the verification of a message against them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/result.h"

namespace zr::update::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    // "ED": the message is the BLAKE2b-512 digest of the bytes; "Ed": the bytes themselves.
    std::array<std::uint8_t, 2> algorithm{};
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

inline constexpr const char* different_key_error =
    "The signature was created with a different key than the one provided";
inline constexpr const char* verification_error = "The signature verification failed";

Result<PublicKey> decode_public_key(std::string_view base64_text);
Result<Signature> decode_signature(std::string_view base64_text);

// Checks the key id, the algorithm, the signature over the message and the global signature over
// the signature bytes followed by the trusted comment.
Status verify(const PublicKey& key, const Signature& signature,
              std::span<const std::uint8_t> message);

// The version named by the first tab-separated field of the trusted comment that begins with
// "version:", leading "v" characters removed.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Decodes both texts, verifies, and requires a signed version (if any) to equal `version`
// (as semantic versions when both parse, as text otherwise).
Status verify_update(std::string_view pubkey_base64, std::string_view signature_base64,
                     std::span<const std::uint8_t> bytes, std::string_view version);

}  // namespace zr::update::minisign
