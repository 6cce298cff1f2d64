// Hostile manifests, signatures and public keys: none of them may crash the updater's readers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/rfc3339.h"
#include "update/semver.h"

namespace {

using namespace zr::update;

// Standard Base64 with '=' padding. Example: the two bytes "Ma" make chunk 0x4D6100, which is
// written as "TWE=".
std::string base64(const std::uint8_t* data, std::size_t size) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < size; i += 3) {
        // data[i] is always within range because i < size; the next two bytes are added only when
        // they exist.
        std::uint32_t chunk = std::uint32_t{data[i]} << 16;
        chunk |= i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0;
        chunk |= i + 2 < size ? std::uint32_t{data[i + 2]} : 0;
        text += alphabet[(chunk >> 18) & 63];
        text += alphabet[(chunk >> 12) & 63];
        // A missing second byte makes the last two characters '=', and a missing third byte makes
        // only the last one '='.
        text += i + 1 < size ? alphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < size ? alphabet[chunk & 63] : '=';
    }
    return text;
}

// A fixed key of the right shape, so decoded signatures reach the verification.
const std::string& fixed_public_key() {
    static const std::string key = [] {
        std::string record = "Ed";
        record.append(40, '\x01');
        auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
        std::string text = "untrusted comment: fuzz\n" + base64(bytes, record.size()) + "\n";
        return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }();
    return key;
}

// Input that does not parse as JSON ends here. A manifest that parses is also run through
// installer selection for one fixed platform key, and its version is printed back to text.
void read_manifest(const Bytes& body) {
    auto json = parse_json(body);
    if (!json) {
        return;
    }
    auto manifest = parse_manifest(json.value());
    if (manifest) {
        static_cast<void>(
            select_installer(manifest.value(), platform_keys("windows", "x86_64", "nsis")));
        static_cast<void>(manifest.value().version.to_string());
    }
}

// Each input is tried both as given and as Base64 of itself, both as a public key and as a
// signature checked against the fixed key.
void read_signature_texts(const std::uint8_t* data, std::size_t size, const Bytes& body) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string encoded = base64(data, size);
    static_cast<void>(minisign::decode_public_key(raw));
    static_cast<void>(minisign::decode_public_key(encoded));
    static_cast<void>(minisign::verify_update(fixed_public_key(), raw, body, "1.0.0"));
    static_cast<void>(minisign::verify_update(fixed_public_key(), encoded, body, "1.0.0"));
    static_cast<void>(minisign::signed_version(raw));
}

}  // namespace

// The same bytes are fed to every reader: the manifest, the signature texts, version parsing and
// the RFC 3339 check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes body(data, data + size);
    read_manifest(body);
    read_signature_texts(data, size, body);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto version = Semver::parse(text)) {
        // A version that parses is compared with a default-constructed Semver.
        static_cast<void>(*version <=> Semver{});
    }
    static_cast<void>(is_rfc3339(text));
    return 0;
}
