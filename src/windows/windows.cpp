/*
 * Shared window helpers. Each configuration built by window_config starts with its label, page,
 * inner size and the display name as title. The show and hide helpers look windows up by label and
 * skip any window that is not there.
 */
#include "windows/windows.h"

#include "config/identity.h"

namespace zr::windows {

shell::WindowConfig& window_builder_default_title(shell::WindowConfig& builder) {
    builder.title = std::string(config::display_name);
    return builder;
}

shell::WindowConfig window_config(const char* label, const char* page,
                                  shell::LogicalSize inner_size) {
    shell::WindowConfig config;
    config.label = label;
    config.page = page;
    config.inner_size = inner_size;
    return window_builder_default_title(config);
}

void show_main_window(const shell::AppHandle& app) {
    if (auto main = app.get_window(main_label)) {
        static_cast<void>(main->unminimize());
        static_cast<void>(main->show());
        static_cast<void>(main->set_focus());
    }
    // Showing the main window always hides the mini one, even when no main window is found.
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
        // hidden_at is stamped only on a visible-to-hidden change, so repeated hides do not
        // restart the reopen guard.
        if (fields.visible) {
            fields.hidden_at = std::chrono::steady_clock::now();
        }
        fields.visible = false;
    });
}

}  // namespace zr::windows
