#include "update/launcher.h"

namespace zr::update {
namespace {

// Linux has no Windows installer to start, so every install fails here.
class UnavailableLauncher final : public InstallerLauncher {
  public:
    Status ready() const override { return make_error(no_installer_here_error); }
    Status launch(const InstallerCommand&) override { return ready(); }
};

}  // namespace

std::shared_ptr<InstallerLauncher> platform_launcher() {
    return std::make_shared<UnavailableLauncher>();
}

}  // namespace zr::update
