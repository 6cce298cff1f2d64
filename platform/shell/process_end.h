#pragma once
// Ending the process while other threads may still be at work.

#include <vector>

namespace platform::shell {

// Ends the process with `code` without exit()'s clean-up: a worker may be in the middle of a
// request, and the libraries' own clean-up at exit (OpenSSL's) would free what it is using.
// Flushes the standard streams and runs what was registered with std::at_quick_exit.
[[noreturn]] void end_process(int code);

// The signals that end the program as its own quit does: SIGTERM (a logout), SIGINT (Ctrl-C)
// and SIGHUP (a closed terminal), each only while its disposition is the default. One that the
// program was started with ignored, as `nohup` starts it, stays ignored.
std::vector<int> ending_signals();

}  // namespace platform::shell
