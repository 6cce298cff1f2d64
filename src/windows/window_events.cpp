#include "windows/window_events.h"

#include "config/identity.h"
#include "windows/windows.h"

namespace zr::windows {
namespace {

namespace shell = platform::shell;
using Kind = shell::WindowEventKind;

// The tray icon is the way back to a hidden main window. Without one in a notification area
// (no session bus, no notification area, refused, or the bus went) the window is not hidden:
// a minimised one stays in the taskbar, and closing it ends the program.
bool tray_icon_shown(const shell::AppHandle& app) {
    auto icon = app.tray_by_id(config::tray_id);
    return icon && icon->is_shown();
}

void on_main_event(shell::AppHandle& app, shell::Window& main, const shell::WindowEvent& event) {
    if (event.kind == Kind::resized) {
        // Minimising shows up as a resize; a failed question counts as not minimised.
        auto minimized = main.is_minimized();
        if (minimized.ok() && minimized.value() && tray_icon_shown(app)) {
            hide_main_window(app);
        }
    } else if (event.kind == Kind::close_requested) {
        if (event.prevent_close) {
            event.prevent_close();
        }
        if (tray_icon_shown(app)) {
            hide_main_window(app);
        } else {
            app.exit(0);
        }
    }
}

void on_mini_event(shell::AppHandle& app, shell::Window& mini, const shell::WindowEvent& event) {
    if (event.kind == Kind::unfocused) {
        hide_mini_window(app);
    } else if (event.kind == Kind::focused) {
        // A focus the tray click did not ask for (the window was hidden meanwhile) is undone.
        bool visible =
            app.state<Mini>().with_lock([](const MiniFields& fields) { return fields.visible; });
        if (!visible) {
            static_cast<void>(mini.hide());
        }
    }
}

}  // namespace

void handle_window_event(shell::AppHandle& app, shell::Window& window,
                         const shell::WindowEvent& event) {
    if (window.label() == main_label) {
        on_main_event(app, window, event);
    } else if (window.label() == mini_label) {
        on_mini_event(app, window, event);
    }
}

}  // namespace zr::windows
