#pragma once
// The program's lines on standard error.

#include <string_view>

namespace platform::shell {

// Writes line and a line feed to standard error in one piece and flushes it; from any thread.
void log_line(std::string_view line);

}  // namespace platform::shell
