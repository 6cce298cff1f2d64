#pragma once
// The update facility as a shell plug-in: it reads its settings from the application context
// when the application is built, refuses endpoints without https, and keeps what it read as
// managed state for the update task.

#include <memory>
#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/plugin.h"
#include "update/updater.h"

namespace zr::update {

namespace shell = platform::shell;

// Managed state: the facility's settings and the values it takes from the program.
struct UpdaterState {
    UpdaterConfig config;
};

// What the program is, in the terms of the manifest's platform keys; fixed when it is built.
struct UpdatePlatform {
    std::string target;          // "windows", "linux", …
    std::string arch;            // "x86_64", "aarch64", …
    std::string installer_kind;  // "nsis", "msi", …, or "unknown"
};

// context.plugins["updater"] with the program's version, name, platform and pinned certificate.
shell::Result<UpdaterConfig> updater_config(const shell::Context& context,
                                            const UpdatePlatform& platform);

class UpdaterPlugin final : public shell::Plugin {
  public:
    explicit UpdaterPlugin(UpdatePlatform platform) : platform_(std::move(platform)) {}
    std::string name() const override { return "updater"; }
    shell::Status initialize(shell::AppHandle& app, const shell::Context& context) override;

  private:
    UpdatePlatform platform_;
};

std::unique_ptr<shell::Plugin> updater_plugin(UpdatePlatform platform);

}  // namespace zr::update
