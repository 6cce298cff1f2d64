#pragma once
// What both windows share: their labels and title, and the window functions that other parts
// of the program call: bring "main" back, hide it, and hide the mini window while recording
// when it was hidden.

#include <chrono>
#include <optional>

#include "shell/app.h"
#include "shell/guarded.h"
#include "shell/window.h"

namespace zr::windows {

namespace shell = platform::shell;

inline constexpr const char* main_label = "main";
inline constexpr const char* mini_label = "mini";

// Sets the window title to the display name and hands the builder back.
shell::WindowConfig& window_builder_default_title(shell::WindowConfig& builder);

// What every window of the program starts from: its label, its page at the local origin and
// its inner size, with the default title.
shell::WindowConfig window_config(const char* label, const char* page,
                                  shell::LogicalSize inner_size);

struct MiniFields {
    // When the mini window was last hidden while `visible` was true; never cleared once set.
    std::optional<std::chrono::steady_clock::time_point> hidden_at;
    // Opened by a tray click and not hidden since.
    bool visible = false;
};

// Managed state of the mini window, locked only on the UI thread and never across a window
// operation.
struct Mini : shell::Guarded<MiniFields> {};

// Restores, shows and focuses "main" (each attempted, errors ignored), then hides "mini".
void show_main_window(const shell::AppHandle& app);
void hide_main_window(const shell::AppHandle& app);
void hide_mini_window(const shell::AppHandle& app);

}  // namespace zr::windows
