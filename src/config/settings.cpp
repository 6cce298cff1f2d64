/*
 * Derives the updater's settings and the package description from the fixed identity and build
 * values; nothing here reads files or the environment.
 */
#include "config/settings.h"

namespace zr::config {

std::string update_endpoint() {
    return "https://" + std::string(build::web_host) + std::string(update_manifest_path);
}

platform::shell::Json updater_settings() {
    // The updater gets a single endpoint (the manifest on the web host), https only, no
    // downgrades, and a passive install with no extra installer arguments.
    return {
        {"endpoints", platform::shell::Json::array({update_endpoint()})},
        {"pubkey", build::update_public_key},
        {"install_mode", "passive"},
        {"installer_args", platform::shell::Json::array()},
        {"allow_insecure_transport", false},
        {"allow_downgrades", false},
    };
}

platform::shell::PackageInfo package_info() {
    // The values are positional, so they must follow the field order of PackageInfo.
    return {std::string(display_name), std::string(app_version), std::string(authors),
            std::string(description), std::string(package_name)};
}

}  // namespace zr::config
