#pragma once

#include <string_view>

namespace platform::shell {

// Writes the message to standard error and ends the process. Used for start-up failures and
// for a managed state's lock found poisoned.
[[noreturn]] void fatal(std::string_view message);

}  // namespace platform::shell
