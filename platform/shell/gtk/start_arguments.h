#pragma once
// The arguments this process was started with, read from /proc/self/cmdline (main takes none),
// for the single-instance hand-over and the restart.

#include <string>
#include <vector>

namespace platform::shell::gtk {

// Program path first; empty when the file cannot be read.
std::vector<std::string> read_command_line();

// The command line, or `program` alone when it is empty, so that the hand-over and the restart
// always have a program to name.
std::vector<std::string> command_line_or(std::vector<std::string> command_line,
                                         const std::string& program);

// Splits the NUL-separated contents of a cmdline file.
std::vector<std::string> split_command_line(const std::string& contents);

// The command line as a second start hands it over through GApplication: the program path,
// then every argument behind a prefix, so that none of them looks like an option to GLib's own
// parser (which would act on --gapplication-service and the like). Program path first; the
// command line is never empty.
std::vector<std::string> hand_over_arguments(const std::vector<std::string>& command_line);
// The arguments a second start handed over, program path excluded, prefixes removed.
std::vector<std::string> handed_over_arguments(const std::vector<std::string>& received);

}  // namespace platform::shell::gtk
