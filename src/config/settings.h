#pragma once
// The program's identity and the settings of the update facility, fixed at build time.

#include <string>
#include <string_view>

#include "config/build_settings.h"
#include "config/identity.h"
#include "shell/context.h"
#include "shell/json.h"

namespace zr::config {

inline constexpr std::string_view app_identifier = build::app_identifier;

inline constexpr std::string_view update_manifest_path = "/downloads/desktop/latest.json";

// "https://" + the web host + the manifest path.
std::string update_endpoint();

// The settings of the update facility, under the names it reads.
platform::shell::Json updater_settings();

platform::shell::PackageInfo package_info();

}  // namespace zr::config
