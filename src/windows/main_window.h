#pragma once
// The values of the window "main".

#include "shell/window.h"

namespace zr::windows {

// The main page, index.html, with the desktop shim.
platform::shell::WindowConfig main_window_config();

}  // namespace zr::windows
