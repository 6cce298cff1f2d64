/*
 * Keeps one process per application id through GApplication uniqueness on the session bus, and
 * forwards the command line of any later start to the first one. claim registers a GApplication
 * with a "command-line" handler. If registration finds that another process already owns the id,
 * hand_over sends this start's prefixed arguments and working folder to it and ends this process.
 * In the first instance the signal reaches on_command_line, which removes the prefixes and calls
 * the stored HandOver. release drops the application on the UI thread and, from any thread, gives
 * the bus name back synchronously.
 */
#include "shell/gtk/single_instance.h"

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/start_arguments.h"
#include "shell/gtk/ui_thread.h"
#include "shell/log.h"

namespace platform::shell::gtk {
namespace {

using ownership::connect_signal;
using ownership::ErrorSlot;
using ownership::GObjectPtr;
using ownership::VariantPtr;

int on_command_line_signal(GApplication*, GApplicationCommandLine* command_line,
                           gpointer data) noexcept {
    // data is the SingleInstance that claim passed to connect_signal; it must outlive the
    // connection, which release disconnects when it runs on the UI thread.
    return static_cast<SingleInstance*>(data)->on_command_line(command_line);
}

}  // namespace

SingleInstance::~SingleInstance() {
    release();
}

Status SingleInstance::claim(const std::string& app_identifier,
                             const std::vector<std::string>& command_line, HandOver on_hand_over) {
    // An invalid id is rejected before anything is stored, so the object stays empty and release
    // has nothing to do.
    if (!g_application_id_is_valid(app_identifier.c_str())) {
        return make_error("\"" + app_identifier + "\" is not a valid application identifier");
    }
    on_hand_over_ = std::move(on_hand_over);
    application_ = GObjectPtr<GApplication>::adopt(
        g_application_new(app_identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    command_line_ =
        connect_signal(application_.get(), "command-line", on_command_line_signal, this);
    ErrorSlot error;
    if (!g_application_register(application_.get(), nullptr, error.out())) {
        // No uniqueness to be had: this start runs as its own first instance.
        log_line("[shell] single instance unavailable: " + error.message());
        // The handler goes before the application, and bus_ is never set on this path, so release
        // later finds no name to give up.
        command_line_.disconnect();
        application_.reset();
        return {};
    }
    // Remote means another process already owns the id; hand_over never returns, so everything
    // below runs only in the first instance.
    if (g_application_get_is_remote(application_.get())) {
        hand_over(command_line);
    }
    bus_name_ = app_identifier;
    // A reference of its own to the application's connection, so release can still give up the
    // name after application_ is gone or from another thread.
    bus_ =
        GObjectPtr<GDBusConnection>::retain(g_application_get_dbus_connection(application_.get()));
    return {};
}

void SingleInstance::hand_over(const std::vector<std::string>& command_line) {
    std::vector<char*> argv;
    // The copy provides the mutable char* that argv needs and must outlive g_application_run;
    // hand_over_arguments reads command_line.front(), so command_line must not be empty.
    std::vector<std::string> copy = hand_over_arguments(command_line);
    for (std::string& argument : copy) {
        argv.push_back(argument.data());
    }
    // argv ends with a null entry by C convention; the count passed along excludes it.
    argv.push_back(nullptr);
    // Sends the arguments and the working folder, and waits until the first instance took them.
    static_cast<void>(
        g_application_run(application_.get(), static_cast<int>(copy.size()), argv.data()));
    // _Exit skips atexit handlers and static destructors, so buffered stdio output is flushed here
    // by hand.
    std::fflush(nullptr);
    std::_Exit(0);
}

int SingleInstance::on_command_line(GApplicationCommandLine* command_line) {
    int argc = 0;
    ownership::StrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
    std::vector<std::string> received;
    for (int i = 0; i < argc; ++i) {
        received.emplace_back(argv.get()[i]);
    }
    // Drops the program path and removes one prefix from each argument.
    std::vector<std::string> args = handed_over_arguments(received);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (on_hand_over_) {
        on_hand_over_(std::move(args), cwd != nullptr ? cwd : "");
    }
    // The status returned here goes back to the second start, which ignores it and exits with 0 in
    // hand_over.
    return 0;
}

void SingleInstance::release() {
    // Off the UI thread the application and its handler are left alone and only the bus name is
    // released.
    if (on_ui_thread()) {
        command_line_.disconnect();
        application_.reset();
    }
    // Moving bus_ out leaves it empty, so a second release, such as the destructor's after an
    // explicit call, returns at once.
    GObjectPtr<GDBusConnection> bus = std::move(bus_);
    if (!bus) {
        return;
    }
    // Synchronous, so the name is free when this returns (a restart claims it again at once).
    VariantPtr result(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr));
}

}  // namespace platform::shell::gtk
