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
#include "bridge/commands.h"
#include "config/build_settings.h"
#include "config/identity.h"
#include "embedded/pinned_certificate_pem.h"
#include "media/lost_page.h"
#include "shell/app.h"
#include "shell/fatal.h"
#include "state/playing.h"
#include "update/updater_plugin.h"
#include "windows/window_events.h"
#include "windows/windows.h"

namespace zr::app {

namespace shell = platform::shell;

// Registers the program's parts on the builder in their fixed order; making the builder is the
// caller's.
template <class Builder>
void assemble(Builder& builder) {
    builder.single_instance(on_second_instance);
    builder.plugin(update::updater_plugin({std::string(config::build::update_target),
                                           std::string(config::build::update_arch),
                                           std::string(config::build::installer_kind)}));
    builder.plugin(shell::process_plugin());
    auto client = bridge::build_http_client(zr::embedded::pinned_certificate_pem());
    if (!client) {
        shell::fatal("http client: " + client.error().message);
    }
    builder.template manage<bridge::HttpClient>(std::move(client).value());
    builder.template manage<windows::Mini>();
    builder.template manage<state::Playing>();
    builder.invoke_handler(bridge::invoke_handler);
    builder.on_window_event(windows::handle_window_event);
    builder.on_window_event(media::lost_page_listener());
    builder.setup(setup_app);
}

// Makes the context on the start-up thread, then builds the application; a build error is fatal.
template <class Builder>
auto build_application(Builder& builder, const std::function<shell::Context()>& context_body) {
    shell::Context context = context_on_startup_thread(context_body);
    auto app = builder.build(std::move(context));
    if (!app) {
        shell::fatal("error while building " + std::string(config::display_name) + ": " +
                     app.error().message);
    }
    return std::move(app).value();
}

// Runs the event loop with a run-event handler that does nothing; answers its exit code.
template <class App>
int run_application(App& app) {
    return app.run([](shell::AppHandle&, shell::RunEvent) {});
}

}  // namespace zr::app
