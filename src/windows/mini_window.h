#pragma once
// The mini player window: how it is made, and its toggle on a left click of the tray icon.

#include <chrono>
#include <optional>

#include "shell/app.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace zr::windows {

// A click this soon after the mini window was hidden keeps it hidden: the click that took the
// focus away and hid it must not open it again on release.
inline constexpr std::chrono::milliseconds reopen_guard{300};

// The mini player: a small page, created hidden, without a frame, above the other windows and
// out of the taskbar.
platform::shell::WindowConfig mini_window_config();

// The setup step "create window mini": creates it hidden; the shell keeps it under its label.
platform::shell::Status create_mini_window(const platform::shell::AppHandle& app);

// True when hidden_at is set and less than the guard has passed since (a clock reading earlier
// than hidden_at counts as no time passed).
bool reopen_blocked(std::optional<std::chrono::steady_clock::time_point> hidden_at,
                    std::chrono::steady_clock::time_point now);

// The tray icon's event handler: a left-button release opens the mini window next to the icon
// or hides it; every other tray event is ignored.
void handle_tray_icon_click(platform::shell::TrayIcon& tray,
                            const platform::shell::TrayIconEvent& event);

}  // namespace zr::windows
