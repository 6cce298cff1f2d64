#pragma once
// Which commands the pages may call.

#include <array>
#include <string_view>

#include "shell/permissions.h"

namespace zr::bridge {

// The shell commands the pages use: events only. Nothing that changes a window, ends or
// restarts the program or drives an update.
inline constexpr std::array<std::string_view, 4> page_shell_commands = {
    "event:emit", "event:emit_to", "event:listen", "event:unlisten"};

// The program's commands, those of the command table, and one grant of the event commands for
// "main" and "mini". The shell refuses everything, the program's commands included, to a page
// of another origin.
platform::shell::Permissions permissions();

}  // namespace zr::bridge
