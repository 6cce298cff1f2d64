#pragma once
// The release manifest served at an update endpoint, and the choice of its installer entry.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/result.h"
#include "update/semver.h"

namespace zr::update {

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct UpdateManifest {
    Semver version;  // leading "v" characters removed
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

// A manifest needs three levels (the manifest, its `platforms`, one entry); the members it
// ignores get some room beyond that. Every level costs memory of its own, so the reader stops
// at this depth rather than build whatever an endpoint sends.
inline constexpr std::size_t max_manifest_depth = 32;

// The body as JSON, with the JSON reader's text on failure, also for a text nested deeper than
// max_manifest_depth.
Result<Json> parse_json(const Bytes& body);

// Members other than the manifest's are ignored; null counts as absent.
Result<UpdateManifest> parse_manifest(const Json& json);

// The platform keys in the order they are tried: target-arch-kind (only for a known installer
// kind), then target-arch.
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch,
                                       std::string_view installer_kind);

// The entry of the first key present; without `platforms`, the top-level url and signature.
Result<PlatformEntry> select_installer(const UpdateManifest& manifest,
                                       const std::vector<std::string>& keys);

}  // namespace zr::update
