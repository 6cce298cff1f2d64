/*
 * Logs the message, then ends the process with exit code 101.
 */
#include "shell/fatal.h"

#include "shell/log.h"
#include "shell/process_end.h"

namespace platform::shell {

void fatal(std::string_view message) {
    log_line(message);
    end_process(101);
}

}  // namespace platform::shell
