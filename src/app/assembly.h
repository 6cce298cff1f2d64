#pragma once
// The assembly of the application in its fixed order. Written over any builder with the
// interface of platform::shell::AppBuilder: main runs it on the real builder, tests on a
// recording one.

#include <functional>
#include <string>
#include <utility>

#include "app/second_instance.h"
#include "app/setup.h"
#include "app/startup_thread.h"
#include "bridge/playing.h"
#include "shell/app.h"
#include "shell/fatal.h"
#include "tray/windows.h"

namespace zr::app {

namespace shell = platform::shell;

inline constexpr const char* user_agent = "ZENTROVA-Radio-Desktop";

// Steps 2 to 9; step 1, creating the builder, is the caller's.
template <class Builder>
void assemble(Builder& builder) {
    builder.single_instance(on_second_instance);
    // 3. The update facility: builder.plugin(...) with the update plugin of src/update/.
    builder.plugin(shell::process_plugin());
    // 5. The shared HTTP client of src/bridge/ with user_agent; an error is
    //    shell::fatal("http client: " + error).
    // 6. Managed states in this order: HttpClient (the client of step 5), Mini, Playing.
    builder.template manage<tray::Mini>();
    builder.template manage<bridge::Playing>();
    // 7. builder.invoke_handler(...) with invoke_handler of src/bridge/.
    // 8. builder.on_window_event(...) with handle_window_event of src/tray/.
    builder.setup(setup_app);
}

// Steps 10 and 11: the context on the start-up thread, then the build; a build error is fatal.
template <class Builder>
auto build_application(Builder& builder, const std::function<shell::Context()>& context_body) {
    shell::Context context = context_on_startup_thread(context_body);
    auto app = builder.build(std::move(context));
    if (!app) {
        shell::fatal("error while building ZENTROVA Radio: " + app.error().message);
    }
    return std::move(app).value();
}

// Step 12: the event loop, with a run-event handler that does nothing; answers its exit code.
template <class App>
int run_application(App& app) {
    return app.run([](shell::AppHandle&, shell::RunEvent) {});
}

}  // namespace zr::app
