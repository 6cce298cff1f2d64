#pragma once
// The tray menu and what its items do.

#include <string>

#include "shell/app.h"
#include "shell/tray.h"

namespace zr::tray {

// The setup step "build tray menu": toggle, next, previous, a separator, open, quit; all enabled.
// The shell's menus are values, so building one cannot fail; exporting it fails with the step
// "build tray icon".
platform::shell::Menu build_tray_menu();

// Runs on the UI thread: "open" shows the main window, "quit" ends the application with code 0,
// "toggle", "next" and "previous" become "media-action"; any other id does nothing.
void handle_tray_menu_event(platform::shell::AppHandle& app, const std::string& id);

}  // namespace zr::tray
