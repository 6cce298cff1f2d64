#pragma once
// Ending the process while other threads may still be at work.

namespace platform::shell {

// Ends the process with `code` without exit()'s clean-up: a worker may be in the middle of a
// request, and the libraries' own clean-up at exit (OpenSSL's) would free what it is using.
// Flushes the standard streams and runs what was registered with std::at_quick_exit.
[[noreturn]] void end_process(int code);

}  // namespace platform::shell
