#pragma once
// The setup step: run once by the shell on the UI thread when the event loop is ready. Its
// steps run strictly in order; the first error stops start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace zr::app {

namespace shell = platform::shell;

// What one step hands to the next.
struct SetupState {
    std::shared_ptr<shell::Window> main;  // kept from its creation until the setup step returns
    shell::Menu tray_menu;                // built by one step, handed to the tray icon's
};

struct SetupStep {
    std::string name;
    std::function<shell::Status(shell::AppHandle& app, SetupState& state)> run;
};

// The steps of the program, in their order.
std::vector<SetupStep> setup_steps();

// Runs steps in order and answers the first error, naming its step.
shell::Status run_setup_steps(shell::AppHandle& app, const std::vector<SetupStep>& steps);

// The setup hook installed by main.
shell::Status setup_app(shell::AppHandle& app);

}  // namespace zr::app
