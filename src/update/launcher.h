#pragma once
// Starting the installer: the one system call of the hand-over, behind an interface so the
// rest of the install runs the same everywhere.

#include <memory>

#include "update/installer_command.h"
#include "update/result.h"

namespace zr::update {

class InstallerLauncher {
  public:
    virtual ~InstallerLauncher() = default;
    // Whether an installer can be started here at all; asked before anything is written or the
    // program's facilities are released.
    virtual Status ready() const { return {}; }
    // Success means the installer runs; the caller then ends the process.
    virtual Status launch(const InstallerCommand& command) = 0;
};

inline constexpr const char* no_installer_here_error =
    "a Windows installer cannot be started on this platform";

// The launcher of the platform the program was built for.
std::shared_ptr<InstallerLauncher> platform_launcher();

}  // namespace zr::update
