/*
 * Creates the system media controls for the main window, stores them in the Media state, and
 * forwards their button presses as media-action events. The factory is a parameter, so another one
 * can stand in for the platform's. Setup manages Media on every path, empty on any failure, so
 * later readers of that state find it either way.
 */
#include "media/controls.h"

#include "config/identity.h"
#include "media/media_action.h"
#include "shell/guarded.h"
#include "shell/log.h"
#include "state/media.h"
#include "windows/windows.h"

namespace zr::media {

shell::Result<std::unique_ptr<mc::MediaControls>> system_controls(const shell::AppHandle& app,
                                                                  shell::Window&) {
    mc::Options options;
    options.identity = std::string(config::display_name);
    options.desktop_entry = app.context().app_identifier;
    return mc::create_media_controls(options);
}

void setup_media_controls(const shell::AppHandle& app, const ControlsFactory& create) {
    auto main = app.get_window(windows::main_label);
    // A missing main window becomes an error like a failed factory, so one branch logs both.
    auto controls =
        main ? create(app, *main) : shell::make_error("the window \"main\" does not exist");
    if (!controls) {
        shell::log_line("[media] controls unavailable: " + controls.error().message);
        app.manage<state::Media>();
        return;
    }
    std::unique_ptr<mc::MediaControls> attached = std::move(controls).value();
    if (shell::Status status = attached->attach(media_button_handler(app)); !status) {
        shell::log_line("[media] attach failed: " + status.error().message);
        // The controls are dropped before Media is managed empty, so no half-set-up controls
        // remain.
        attached.reset();
        app.manage<state::Media>();
        return;
    }
    app.manage<state::Media>(std::move(attached));
}

std::optional<std::string_view> action_name(mc::Button button) {
    switch (button) {
        case mc::Button::play:
            return "play";
        case mc::Button::pause:
            return "pause";
        case mc::Button::stop:
            return "stop";
        case mc::Button::next:
            return "next";
        case mc::Button::previous:
            return "previous";
        // Toggle maps to no action here, like the seek buttons, so only the five plain buttons are
        // forwarded.
        case mc::Button::toggle:
        case mc::Button::seek_forward:
        case mc::Button::seek_backward:
            break;
    }
    return std::nullopt;
}

mc::EventHandler media_button_handler(const shell::AppHandle& app) {
    // The handler's own state: a copy of the handle behind a lock that nothing else takes.
    auto state = std::make_shared<shell::Guarded<shell::AppHandle>>(app);
    return [state](const mc::Event& event) {
        // Other event kinds, such as position requests, end here.
        if (event.kind != mc::Event::Kind::button) {
            return;
        }
        if (auto name = action_name(event.button)) {
            // The lock serialises presses that arrive at the same moment; the name views a string
            // literal, so it stays valid inside the lambda.
            state->with_lock([name](const shell::AppHandle& handle) {
                media::emit_media_action(handle, *name);
            });
        }
    };
}

}  // namespace zr::media
