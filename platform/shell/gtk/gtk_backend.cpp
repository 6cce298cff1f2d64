#include "shell/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "gdbus/bus.h"
#include "shell/app_core.h"
#include "shell/gtk/display_backend.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/screen.h"
#include "shell/gtk/socket_folder.h"
#include "shell/gtk/start_arguments.h"
#include "shell/gtk/ui_thread.h"
#include "shell/log.h"
#include "shell/process_end.h"
#include "status_notifier/sni_tray.h"

namespace platform::shell::gtk {
namespace {

gboolean on_end_signal(gpointer backend) noexcept {
    static_cast<GtkBackend*>(backend)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

GtkBackend::GtkBackend() : command_line_(read_command_line()) {
    claim_ui_thread();
}

Status GtkBackend::initialize(AppCore& core) {
    core_ = &core;
    const Context& context = core.context();
    // An unreadable command line stands for a start by the program's own name.
    command_line_ = command_line_or(std::move(command_line_), context.package.package_name);
    // First, so that a second start ends before it opens a display or a window.
    Status claimed = single_instance_.claim(
        context.app_identifier, command_line_,
        [&core](std::vector<std::string> args, std::string working_folder) {
            core.deliver_second_instance(std::move(args), std::move(working_folder));
        });
    if (!claimed) {
        return claimed;
    }
    watch_bus_loss();
    end_on_signals();
    // The windows' class (WM_CLASS on X11, the application id on Wayland) is the application
    // identifier, whatever the executable is called: the desktop entry of that name goes with
    // them in taskbars and launchers.
    g_set_prgname(context.app_identifier.c_str());
    // The GL probe runs beside the rest of the start; it ends before the first web view.
    gl_renderer_ = std::async(std::launch::async, read_gl_renderer);
    if (std::optional<std::string> backends = allowed_gdk_backends(process_environment)) {
        gdk_set_allowed_backends(backends->c_str());
    }
    // GTK reads no arguments of ours: the command line changes nothing.
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open the display");
    }
    gdk_set_program_class(context.app_identifier.c_str());
    g_set_application_name(context.package.name.c_str());
    if (context.default_window_icon) {
        set_default_window_icon(*context.default_window_icon);
    }
    auto environment = WebEnvironment::create(context);
    if (!environment) {
        return environment.error();
    }
    environment_ = std::move(environment).value();
    return {};
}

int GtkBackend::run(AppCore& core) {
    claim_ui_thread();
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    ui_dispatch([&core] {
        core.run_setup();
        core.notify_run_event(RunEvent::ready);
    });
    running_ = true;
    g_main_loop_run(loop_.get());
    running_ = false;
    core.notify_run_event(RunEvent::exit);
    return exit_code_;
}

void GtkBackend::request_exit(int code) {
    exit_code_ = code;
    if (!running_) {
        // No loop to take the request: clean up and end here.
        release_facilities();
        end_process(code);
    }
    ui_dispatch([this] {
        if (core_ != nullptr) {
            core_->notify_run_event(RunEvent::exit_requested);
        }
        release_facilities();
        g_main_loop_quit(loop_.get());
    });
}

void GtkBackend::restart() {
    release_facilities();
    std::vector<std::string> arguments = command_line_;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // exec runs none of exit()'s clean-up.
    remove_socket_folders_of_this_process();
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    log_line("[shell] restart failed");
    std::_Exit(1);
}

void GtkBackend::dispatch(std::function<void()> fn) {
    ui_dispatch(std::move(fn));
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowConfig& config) {
    if (!environment_ || core_ == nullptr) {
        return make_error("the shell is not initialised");
    }
    if (gl_renderer_.valid()) {
        std::optional<std::string> gl = gl_renderer_.get();
        environment_->set_paints_without_compositing(gl && is_software_renderer(*gl));
    }
    std::shared_ptr<GtkShellWindow> first = first_window_.lock();
    WebKitWebView* related = first ? first->shared_view() : nullptr;
    auto window = std::make_shared<GtkShellWindow>(config, *environment_, *core_, related);
    if (related == nullptr) {
        first_window_ = window;
    }
    return std::shared_ptr<Window>(std::move(window));
}

Result<std::shared_ptr<TrayIcon>> GtkBackend::create_tray(TrayConfig config) {
    return status_notifier::make_sni_tray(std::move(config), core_->handle());
}

std::optional<MonitorRect> GtkBackend::monitor_from_point(std::int32_t x, std::int32_t y) {
    return monitor_containing(x, y);
}

void GtkBackend::watch_bus_loss() {
    auto bus = gdbus::session_bus();
    if (!bus) {
        return;  // the tray and the media controls each say so when they find no bus
    }
    bus_loss_ = std::make_unique<gdbus::BusLossWatch>(bus.value().get(), [] {
        log_line("[shell] session bus lost: the tray icon and the media controls are gone");
    });
}

void GtkBackend::end_on_signals() {
    for (int signal : ending_signals()) {
        ownership::AttachedSourcePtr& source =
            end_signals_.emplace_back(g_unix_signal_source_new(signal));
        g_source_set_callback(source.get(), on_end_signal, this, nullptr);
        g_source_attach(source.get(), nullptr);
    }
}

void GtkBackend::release_facilities() {
    std::call_once(released_, [this] { single_instance_.release(); });
}

std::vector<std::string> GtkBackend::start_arguments() {
    if (command_line_.empty()) {
        return {};
    }
    return {command_line_.begin() + 1, command_line_.end()};
}

}  // namespace platform::shell::gtk
