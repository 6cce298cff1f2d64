/*
 * Assembles the shell's permission set: every name from command_names as an app command, plus a
 * single grant giving the main and mini windows the event commands of page_shell_commands.
 */
#include "bridge/permissions.h"

#include <string>
#include <vector>

#include "bridge/commands.h"
#include "windows/windows.h"

namespace zr::bridge {

platform::shell::Permissions permissions() {
    platform::shell::Permissions result;
    result.app_commands = command_names();
    result.grants.push_back({{windows::main_label, windows::mini_label},
                             {page_shell_commands.begin(), page_shell_commands.end()}});
    return result;
}

}  // namespace zr::bridge
