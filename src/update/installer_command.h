#pragma once
// The program and arguments that hand an update to the Windows installer. Pure text work, so
// it is the same on every platform and a Windows launcher only has to start the result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/settings.h"

namespace zr::update {

struct InstallerCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string joined_arguments() const;  // single spaces
};

struct InstallerRequest {
    InstallMode mode = InstallMode::passive;
    std::vector<std::string> start_arguments;  // program path excluded
    bool relaunch = true;
    std::vector<std::string> installer_args;  // passed as configured
};

// Windows command-line quoting: quoted when empty or holding a space, a tab or "/"; a quote
// escaped by a backslash, backslashes before a quote (and before the closing quote) doubled.
std::string quote_windows_argument(std::string_view arg);

// One start argument inside LAUNCHAPPARGS="…" of msiexec.
std::string quote_msi_launch_argument(std::string_view arg);

// The NSIS installer itself: mode switch, /UPDATE, then /R /ARGS and the start arguments.
InstallerCommand nsis_command(const std::string& installer_path, const InstallerRequest& request);

// msiexec.exe under SYSTEMROOT\System32 (plain msiexec.exe without it).
InstallerCommand msi_command(const std::string& package_path, const InstallerRequest& request,
                             const std::optional<std::string>& system_root);

}  // namespace zr::update
