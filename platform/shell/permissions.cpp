#include "shell/permissions.h"

#include <algorithm>

namespace platform::shell {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool Permissions::allows(std::string_view command, std::string_view label,
                         bool local_origin) const {
    // Nothing is granted to a page of another origin, not even the program's own commands.
    if (!local_origin) {
        return false;
    }
    if (contains(app_commands, command)) {
        return true;
    }
    return std::any_of(grants.begin(), grants.end(), [&](const Grant& grant) {
        return contains(grant.windows, label) && contains(grant.commands, command);
    });
}

}  // namespace platform::shell
