#include "shell/gtk/start_arguments.h"

#include <fstream>
#include <iterator>

namespace platform::shell::gtk {

std::vector<std::string> split_command_line(const std::string& contents) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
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

std::vector<std::string> read_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return split_command_line(contents);
}

}  // namespace platform::shell::gtk
