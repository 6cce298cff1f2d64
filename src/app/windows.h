#pragma once
// The values of the windows "main" and "mini", and the title setter both use.

#include "shell/window.h"

namespace zr::app {

namespace shell = platform::shell;

inline constexpr const char* display_name = "ZENTROVA Radio";

// Sets the window title to the display name and hands the builder back.
shell::WindowConfig& window_builder_default_title(shell::WindowConfig& builder);

// The main page, index.html, with the desktop shim.
shell::WindowConfig main_window_config();
// The mini player, mini.html: small, borderless, on top, created hidden and unfocused.
shell::WindowConfig mini_window_config();

}  // namespace zr::app
