/*
 * Shows and hides the main and mini windows; hiding the mini window also records in the Mini state
 * when it stopped being visible.
 */
#include "tray/windows.h"

namespace zr::tray {

void show_main_window(const shell::AppHandle& app) {
    if (auto main = app.get_window(main_label)) {
        // Results are ignored, so each step is tried even when an earlier one fails.
        static_cast<void>(main->unminimize());
        static_cast<void>(main->show());
        static_cast<void>(main->set_focus());
    }
    // Showing the main window always hides the mini window, even when the main window does not
    // exist.
    hide_mini_window(app);
}

void hide_main_window(const shell::AppHandle& app) {
    if (auto main = app.get_window(main_label)) {
        static_cast<void>(main->hide());
    }
}

void hide_mini_window(const shell::AppHandle& app) {
    if (auto mini = app.get_window(mini_label)) {
        static_cast<void>(mini->hide());
    }
    app.state<Mini>().with_lock([](MiniFields& fields) {
        // Only a change from visible to hidden sets hidden_at, so repeated hides keep the first
        // time.
        if (fields.visible) {
            fields.hidden_at = std::chrono::steady_clock::now();
        }
        fields.visible = false;
    });
}

}  // namespace zr::tray
