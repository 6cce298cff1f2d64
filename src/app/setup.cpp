/*
 * Defines the start-up steps as functions that share one SetupState and runs them in a fixed
 * sequence, putting the failing step's name in front of any error. The state holds the main window
 * from its creation step until the final release step. The tray menu goes from the menu step into
 * the icon step by move.
 */
#include "app/setup.h"

#include "bridge/commands.h"
#include "media/controls.h"
#include "shell/paths.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"
#include "update/run_update_task.h"
#include "windows/main_window.h"
#include "windows/mini_window.h"

namespace zr::app {
namespace {

shell::Status load_preferences(shell::AppHandle& app, SetupState&) {
    return bridge::load_prefs(app, shell::user_config_folder(), app.context().app_identifier);
}

shell::Status create_main_window(shell::AppHandle& app, SetupState& state) {
    auto main = app.create_window(windows::main_window_config());
    if (!main) {
        return main.error();
    }
    state.main = std::move(main).value();
    return {};
}

shell::Status create_mini_window(shell::AppHandle& app, SetupState&) {
    return windows::create_mini_window(app);
}

shell::Status build_tray_menu(shell::AppHandle&, SetupState& state) {
    state.tray_menu = tray::build_tray_menu();
    return {};
}

shell::Status build_tray_icon(shell::AppHandle& app, SetupState& state) {
    // The menu is moved out of the state, so this step must come after build_tray_menu and can use
    // a given state only once.
    return tray::build_tray_icon(app, std::move(state.tray_menu));
}

// Failures are written to standard error and leave Media empty; start-up goes on.
shell::Status create_media_controls(shell::AppHandle& app, SetupState&) {
    media::setup_media_controls(app);
    return {};
}

// The task runs on its own until the process ends; nobody keeps its handle.
shell::Status start_update_task(shell::AppHandle& app, SetupState&) {
    // The lambda captures the handle by value, so the task keeps its own copy after setup returns.
    app.runtime().spawn([app] { update::run_update_task(app); });
    return {};
}

shell::Status release_main_window(shell::AppHandle&, SetupState& state) {
    // Dropping the state's reference only in the last step keeps the window held through every
    // earlier step.
    state.main.reset();
    return {};
}

}  // namespace

std::vector<SetupStep> setup_steps() {
    return {
        {"load preferences", load_preferences},
        {"create window main", create_main_window},
        {"create window mini", create_mini_window},
        {"build tray menu", build_tray_menu},
        {"build tray icon", build_tray_icon},
        {"create media controls", create_media_controls},
        {"start update task", start_update_task},
        {"release window main", release_main_window},
    };
}

shell::Status run_setup_steps(shell::AppHandle& app, const std::vector<SetupStep>& steps) {
    SetupState state;
    for (const SetupStep& step : steps) {
        // For example, an icon step failing with "no bus" comes back as "build tray icon: no bus",
        // and no later step runs.
        if (shell::Status status = step.run(app, state); !status) {
            return shell::make_error(step.name + ": " + status.error().message);
        }
    }
    return {};
}

shell::Status setup_app(shell::AppHandle& app) {
    return run_setup_steps(app, setup_steps());
}

}  // namespace zr::app
