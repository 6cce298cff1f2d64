/*
 * Creates the hidden mini player window and toggles it on tray clicks. A left-button release first
 * tries to claim the opening under the Mini state's lock. The claim fails when the window is
 * already visible or was hidden within reopen_guard, and then the click hides it instead. A
 * successful claim places the window next to the icon, using the window's scale and outer size
 * when readable, then shows and focuses it.
 */
#include "windows/mini_window.h"

#include "windows/placement.h"
#include "windows/windows.h"

namespace zr::windows {
namespace {

namespace shell = platform::shell;
using Clock = std::chrono::steady_clock;

bool is_left_release(const shell::TrayIconEvent& event) {
    using Event = shell::TrayIconEvent;
    return event.kind == Event::Kind::click && event.button == Event::Button::left &&
           event.state == Event::ButtonState::up;
}

// Claims the opening in Mini; false when the click has to hide the window instead.
bool claim_opening(const shell::AppHandle& app) {
    return app.state<Mini>().with_lock([](MiniFields& fields) {
        // Example: hidden at 0 ms and clicked at 120 ms gives 120 < 300, so the claim fails and
        // the click only hides.
        if (fields.visible || reopen_blocked(fields.hidden_at, Clock::now())) {
            return false;
        }
        // Set before the window is shown, so a focus event that arrives while it opens finds
        // visible true and does not hide it again.
        fields.visible = true;
        return true;
    });
}

void open_next_to(const shell::AppHandle& app, shell::Window& mini, const shell::ScreenRect& icon) {
    MiniPlacement placement{icon, std::nullopt, std::nullopt};
    if (auto scale = mini.scale_factor()) {
        placement.scale = scale.value();
    }
    if (auto outer = mini.outer_size()) {
        placement.outer = outer.value();
    }
    shell::PhysicalPosition position = place_mini_window(
        placement, [&app](std::int32_t x, std::int32_t y) { return app.monitor_from_point(x, y); });
    // Each result is discarded, so a failure in one step does not stop the next.
    static_cast<void>(mini.set_position(position));
    static_cast<void>(mini.show());
    static_cast<void>(mini.set_focus());
}

}  // namespace

shell::WindowConfig mini_window_config() {
    shell::WindowConfig window = window_config(mini_label, "mini.html", {340, 124});
    window.resizable = false;
    window.visible = false;
    window.decorations = false;
    window.always_on_top = true;
    window.focused = false;
    window.skip_taskbar = true;
    window.accept_first_mouse = true;
    window.background = shell::Rgba{0x1C, 0x16, 0x17, 0xFF};
    return window;
}

shell::Status create_mini_window(const shell::AppHandle& app) {
    auto window = app.create_window(mini_window_config());
    if (!window) {
        return window.error();
    }
    return {};
}

bool reopen_blocked(std::optional<Clock::time_point> hidden_at, Clock::time_point now) {
    if (!hidden_at) {
        return false;
    }
    Clock::duration elapsed = now < *hidden_at ? Clock::duration::zero() : now - *hidden_at;
    return elapsed < reopen_guard;
}

void handle_tray_icon_click(shell::TrayIcon& tray, const shell::TrayIconEvent& event) {
    if (!is_left_release(event)) {
        return;
    }
    shell::AppHandle& app = tray.app();
    auto mini = app.get_window(mini_label);
    if (!mini) {
        return;
    }
    // Mini is unlocked again before any window is touched.
    if (!claim_opening(app)) {
        hide_mini_window(app);
        return;
    }
    open_next_to(app, *mini, event.rect);
}

}  // namespace zr::windows
