#pragma once
// Which commands a page may call. Fixed at build time; the program adds nothing at run time.

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct Grant {
    std::vector<std::string> windows;   // window labels
    std::vector<std::string> commands;  // shell commands, such as "event:emit"
};

struct Permissions {
    std::vector<std::string> app_commands;  // the program's own commands
    std::vector<Grant> grants;              // apply to pages at the local origin only

    // Whether a page in window `label`, at the local origin or not, may call `command`.
    bool allows(std::string_view command, std::string_view label, bool local_origin) const;
};

}  // namespace platform::shell
