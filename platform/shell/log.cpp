/*
 * Writes each line and its line feed in a single fwrite, then flushes.
 */
#include "shell/log.h"

#include <cstdio>
#include <string>

namespace platform::shell {

void log_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform::shell
