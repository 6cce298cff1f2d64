#pragma once
// The update facility's settings as the application configuration gives them.

#include <string>
#include <vector>

#include "update/result.h"

namespace zr::update {

// How the Windows installer shows itself: a progress bar only, a basic interface, nothing.
enum class InstallMode { passive, basic_ui, quiet };

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of a minisign public key text
    InstallMode install_mode = InstallMode::passive;
    std::vector<std::string> installer_args;
    bool allow_insecure_transport = false;
    bool allow_downgrades = false;
};

inline constexpr const char* insecure_endpoint_error =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads {"endpoints": [..], "pubkey": "..", "install_mode": "passive", "installer_args": [],
// "allow_insecure_transport": false, "allow_downgrades": false}; every member but `endpoints`
// and `pubkey` may be left out. Fails on a wrong shape and on an endpoint without https unless
// insecure transport is allowed.
Result<UpdaterSettings> parse_updater_settings(const Json& json);

}  // namespace zr::update
