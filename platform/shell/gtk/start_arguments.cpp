/*
 * Converts between this process's raw command line and the form it takes through GApplication.
 * read_command_line reads the NUL-separated /proc/self/cmdline and split_command_line cuts it into
 * arguments. hand_over_arguments prefixes every argument after the program path on the sending
 * side; handed_over_arguments drops the path and removes the prefix on the receiving side.
 */
#include "shell/gtk/start_arguments.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace platform::shell::gtk {
namespace {

// Anything but "-" at the start would do.
constexpr std::string_view handed_over_prefix = "arg:";

}  // namespace

std::vector<std::string> split_command_line(const std::string& contents) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // A trailing NUL makes no empty last argument: "a\0b\0" gives "a" (start 0, end 1), "b" (start
    // 2, end 3), then start 4 equals the size. An empty argument in the middle, as in "a\0\0b", is
    // kept as "". Empty contents give an empty vector.
    while (start < contents.size()) {
        std::size_t end = contents.find('\0', start);
        if (end == std::string::npos) {
            end = contents.size();
        }
        arguments.push_back(contents.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::vector<std::string> hand_over_arguments(const std::vector<std::string>& command_line) {
    // front() on an empty vector is undefined behaviour, so callers pass the result of
    // command_line_or.
    std::vector<std::string> arguments = {command_line.front()};
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        arguments.push_back(std::string(handed_over_prefix) + command_line[i]);
    }
    return arguments;
}

std::vector<std::string> handed_over_arguments(const std::vector<std::string>& received) {
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < received.size(); ++i) {
        std::string_view argument = received[i];
        // Exactly one prefix is removed: "arg:--x" becomes "--x" and "arg:arg:y" becomes "arg:y";
        // an argument without the prefix passes through unchanged.
        if (argument.starts_with(handed_over_prefix)) {
            argument.remove_prefix(handed_over_prefix.size());
        }
        arguments.emplace_back(argument);
    }
    return arguments;
}

std::vector<std::string> command_line_or(std::vector<std::string> command_line,
                                         const std::string& program) {
    if (command_line.empty()) {
        command_line.push_back(program);
    }
    return command_line;
}

std::vector<std::string> read_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return split_command_line(contents);
}

}  // namespace platform::shell::gtk
