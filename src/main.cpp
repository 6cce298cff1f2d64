// The process entry: the application assembled in its fixed order, then the event loop. main
// reads no command line and no environment variable.

#include "app/assembly.h"
#include "shell/process_end.h"

int main() {
    platform::shell::AppBuilder builder;
    zr::app::assemble(builder);
    auto app = zr::app::build_application(builder, zr::app::context_thread_body);
    int code = zr::app::run_application(app);
    // Without taking the application apart piece by piece: a worker still busy with a request
    // must not hold up the exit, nor have its libraries cleaned up under it.
    platform::shell::end_process(code);
}
