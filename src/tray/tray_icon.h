#pragma once
// The tray icon: its builder defaults and the setup step that builds it.

#include <string_view>

#include "shell/app.h"
#include "shell/tray.h"

namespace zr::tray {

// A tray icon builder with the program's tray id and the shell's defaults for everything else.
platform::shell::TrayConfig tray_builder_default_id();
// Sets the tooltip to the display name.
platform::shell::TrayConfig tray_builder_default_tooltip(platform::shell::TrayConfig builder);

// The PNG built into the program as the tray picture; empty when the build had none.
std::string_view tray_picture();

// The setup step "build tray icon": decodes the picture and builds the icon with the menu and
// both handlers. The shell keeps the icon under its id. An undecodable picture or a failed build
// is an error.
platform::shell::Status build_tray_icon(const platform::shell::AppHandle& app,
                                        platform::shell::Menu menu,
                                        std::string_view picture = tray_picture());

}  // namespace zr::tray
