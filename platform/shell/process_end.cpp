#include "shell/process_end.h"

#include <cstdio>
#include <cstdlib>

namespace platform::shell {

void end_process(int code) {
    std::fflush(nullptr);
    std::quick_exit(code);
}

}  // namespace platform::shell
