#pragma once
// The application context the shell is built with: identity, assets, icon, permissions and the
// update facility's settings. Built once on the start-up thread, read-only afterwards.

#include <string_view>

#include "assets/asset_table.h"
#include "shell/context.h"

namespace zr::app {

// Serves the pages' requests from `table`, which must outlive the provider.
platform::shell::AssetProvider asset_provider(const assets::AssetTable& table);

// The context with the window icon decoded from `icon_png` (none when empty or undecodable).
platform::shell::Context make_context(const assets::AssetTable& table, std::string_view icon_png);

// The program's context, with the icon embedded at build time. Throws when `app_version` is no
// semantic version, which ends the start-up thread abnormally.
platform::shell::Context generated_context(const assets::AssetTable& table);

}  // namespace zr::app
