#pragma once
// The window rules that keep the program in the tray: "main" hides instead of closing or
// minimising while a notification area shows the tray icon (else a close ends the program and
// a minimised window stays minimised), "mini" hides when it loses the focus.

#include "shell/app.h"
#include "shell/window.h"

namespace zr::windows {

// The application's window-event listener; events of other windows are ignored.
void handle_window_event(platform::shell::AppHandle& app, platform::shell::Window& window,
                         const platform::shell::WindowEvent& event);

}  // namespace zr::windows
