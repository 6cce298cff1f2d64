/*
 * Builds the shell's permission set from the name lists in the header: the application's own
 * commands, plus one grant that lets the listed page windows call the listed shell commands.
 */
#include "config/permissions.h"

#include <string>
#include <vector>

namespace zr::config {
namespace {

// Copies each name into an owned string, keeping the array's order.
template <std::size_t N>
std::vector<std::string> to_strings(const std::array<std::string_view, N>& names) {
    return {names.begin(), names.end()};
}

}  // namespace

platform::shell::Permissions permissions() {
    platform::shell::Permissions result;
    result.app_commands = to_strings(app_commands);
    result.grants.push_back({to_strings(page_windows), to_strings(page_shell_commands)});
    return result;
}

}  // namespace zr::config
