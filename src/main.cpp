// The process entry: the application assembled in its fixed order, then the event loop. main
// reads no command line and no environment variable.

#include <cstdio>
#include <cstdlib>

#include "app/assembly.h"

int main() {
    platform::shell::AppBuilder builder;
    zr::app::assemble(builder);
    auto app = zr::app::build_application(builder, zr::app::context_thread_body);
    int code = zr::app::run_application(app);
    // The process ends here without taking the application apart piece by piece: a worker
    // still busy with a request must not hold up the exit.
    std::fflush(nullptr);
    std::exit(code);
}
