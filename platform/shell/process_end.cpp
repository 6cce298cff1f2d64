/*
 * Ends the process without exit clean-up, and picks the ending signals whose disposition is still
 * the default.
 */
#include "shell/process_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform::shell {
namespace {

bool has_default_disposition(int signal) {
    struct sigaction current {};
    // A failed query, or a handler installed with SA_SIGINFO, counts as not the default.
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

}  // namespace

void end_process(int code) {
    // quick_exit does not flush stdio streams, so every output stream is flushed first.
    std::fflush(nullptr);
    std::quick_exit(code);
}

std::vector<int> ending_signals() {
    std::vector<int> signals;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (has_default_disposition(signal)) {
            signals.push_back(signal);
        }
    }
    return signals;
}

}  // namespace platform::shell
