#pragma once
// The update facility as a shell plug-in: it reads its settings from the application context
// when the application is built, refuses endpoints without https, and keeps what it read as
// managed state for the update task.

#include <memory>

#include "shell/app.h"
#include "shell/plugin.h"
#include "update/updater.h"

namespace zr::update {

namespace shell = platform::shell;

// Managed state: the facility's settings and the values it takes from the program.
struct UpdaterState {
    UpdaterConfig config;
};

// context.plugins["updater"] with the program's version, name, platform and pinned certificate.
shell::Result<UpdaterConfig> updater_config(const shell::Context& context);

class UpdaterPlugin final : public shell::Plugin {
  public:
    std::string name() const override { return "updater"; }
    shell::Status initialize(shell::AppHandle& app, const shell::Context& context) override;
};

std::unique_ptr<shell::Plugin> updater_plugin();

}  // namespace zr::update
