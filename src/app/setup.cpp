#include "app/setup.h"

#include "app/windows.h"
#include "tray/mini_window.h"

namespace zr::app {
namespace {

shell::Status create_main_window(shell::AppHandle& app, SetupState& state) {
    auto main = app.create_window(main_window_config());
    if (!main) {
        return main.error();
    }
    state.main = std::move(main).value();
    return {};
}

shell::Status create_mini_window(shell::AppHandle& app, SetupState&) {
    return tray::create_mini_window(app);
}

shell::Status release_main_window(shell::AppHandle&, SetupState& state) {
    state.main.reset();
    return {};
}

}  // namespace

std::vector<SetupStep> setup_steps() {
    return {
        // 1. Preferences (src/bridge/): load the store and register Prefs; only an unusable
        //    preferences folder is an error.
        {"create window main", create_main_window},
        {"create window mini", create_mini_window},
        // 4. Tray menu (src/tray/): its items and the menu; an error stops start-up.
        // 5. Tray icon (src/tray/): picture, id, tooltip, menu and handlers; an error stops
        // start-up.
        // 6. Media controls (platform/media_controls/) on state.main; failures are logged, never
        //    stop start-up, and Media is registered in every case.
        // 7. Update task (src/update/): run_update_task spawned on app.runtime(), handle dropped.
        {"release window main", release_main_window},
    };
}

shell::Status run_setup_steps(shell::AppHandle& app, const std::vector<SetupStep>& steps) {
    SetupState state;
    for (const SetupStep& step : steps) {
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
