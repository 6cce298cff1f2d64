#pragma once
// The values of the window "main" (those of "mini" are in tray/mini_window.h), and the title
// setter of both.

#include "shell/window.h"

namespace zr::app {

namespace shell = platform::shell;

inline constexpr const char* display_name = "ZENTROVA Radio";

// Sets the window title to the display name and hands the builder back.
shell::WindowConfig& window_builder_default_title(shell::WindowConfig& builder);

// The main page, index.html, with the desktop shim.
shell::WindowConfig main_window_config();

}  // namespace zr::app
