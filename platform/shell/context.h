#pragma once
// Everything the shell is built with, assembled once on the start-up thread and read-only
// afterwards.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/geometry.h"
#include "shell/json.h"
#include "shell/permissions.h"

namespace platform::shell {

// The local origin of the pages (WebKitGTK reserves http, so the scheme is our own).
inline constexpr std::string_view local_scheme = "zentrova";
inline constexpr std::string_view local_host = "app.localhost";
inline constexpr std::string_view local_origin = "zentrova://app.localhost";

struct AssetResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
};

// Answers one request of a page at the local origin, given its full address.
using AssetProvider = std::function<AssetResponse(std::string_view uri)>;

struct PackageInfo {
    std::string name;     // display name
    std::string version;  // semantic version text
    std::string authors;
    std::string description;
    std::string package_name;
};

// Development builds only: a certificate that the web views and HTTP clients trust for `host`.
struct PinnedCertificate {
    std::string host;
    std::string pem;
};

struct Context {
    PackageInfo package;
    std::string app_identifier;
    AssetProvider assets;
    std::optional<Image> default_window_icon;
    Permissions permissions;
    Json plugins = Json::object();  // plugin settings by plugin name, such as "updater"
    std::optional<PinnedCertificate> pinned_certificate;
};

}  // namespace platform::shell
