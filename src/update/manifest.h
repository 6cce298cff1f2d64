#pragma once
// The release manifest served at an update endpoint, and the choice of its installer entry.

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

// The body as JSON, with the JSON reader's text on failure.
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
