#include "shell/fatal.h"

#include <cstdlib>

#include "shell/log.h"

namespace platform::shell {

void fatal(std::string_view message) {
    log_line(message);
    std::exit(101);
}

}  // namespace platform::shell
