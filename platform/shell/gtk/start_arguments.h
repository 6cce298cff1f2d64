#pragma once
// The arguments this process was started with, read from /proc/self/cmdline (main takes none),
// for the single-instance hand-over and the restart.

#include <string>
#include <vector>

namespace platform::shell::gtk {

// Program path first; empty when the file cannot be read.
std::vector<std::string> read_command_line();

// Splits the NUL-separated contents of a cmdline file.
std::vector<std::string> split_command_line(const std::string& contents);

}  // namespace platform::shell::gtk
