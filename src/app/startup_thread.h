#pragma once
// The start-up thread on which the application context is made: an 8 MiB stack, joined at once.

#include <cstddef>
#include <functional>

#include "shell/context.h"

namespace zr::app {

inline constexpr std::size_t startup_stack_size = 8'388'608;

// Runs body on a thread with a stack of stack_size bytes and waits for it. A thread that cannot
// be made is fatal ("unable to create thread with 8MiB stack"); a body that fails writes one
// line on standard error and ends the process with exit code 101.
platform::shell::Context context_on_startup_thread(
    const std::function<platform::shell::Context()>& body,
    std::size_t stack_size = startup_stack_size);

// The start-up thread's body: generated_context over the embedded asset table.
platform::shell::Context context_thread_body();

}  // namespace zr::app
