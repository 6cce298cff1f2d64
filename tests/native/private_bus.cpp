/*
 * Starts a dbus-daemon for the test process, points DBUS_SESSION_BUS_ADDRESS at it and keeps one
 * shared session connection open until the process exits. The other helpers reach that same daemon
 * through the environment variable. run_command and iterate_until turn the default main context
 * while they wait, so this process can answer the D-Bus clients it starts.
 */
#include "private_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "ownership/ownership.h"

namespace zr::testing {
namespace {

using platform::ownership::BytesPtr;
using platform::ownership::ErrorSlot;
using platform::ownership::GObjectPtr;

// The bus outlives every test; a closing bus must not end the test process.
class PrivateBus {
  public:
    // daemon_ is built before this body runs, so g_bus_get_sync already resolves the private
    // daemon's address.
    PrivateBus() {
        connection_ = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (connection_) {
            g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // The connection closes here; the members then go in reverse order, so daemon_ stops the
    // daemon last.
    ~PrivateBus() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        }
    }

  private:
    BusDaemon daemon_;
    GObjectPtr<GDBusConnection> connection_;
};

std::string text_of(const BytesPtr& bytes) {
    if (!bytes) {
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data == nullptr ? "" : data, size);
}

struct Communication {
    bool finished = false;
    BytesPtr out;
    BytesPtr err;
};

void on_communicated(GObject* source, GAsyncResult* async, gpointer data) noexcept {
    auto* state = static_cast<Communication*>(data);
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    // No GError is taken: on failure out and err stay null, which text_of turns into empty
    // strings, and finished still ends the wait.
    g_subprocess_communicate_finish(G_SUBPROCESS(source), async, &out, &err, nullptr);
    state->out.reset(out);
    state->err.reset(err);
    state->finished = true;
}

bool started = false;

}  // namespace

BusDaemon::BusDaemon() {
    gchar* out = nullptr;
    gint status = -1;
    const gchar* argv[] = {"dbus-daemon",       "--session",     "--fork",
                           "--print-address=1", "--print-pid=1", nullptr};
    ErrorSlot error;
    // With --fork the call returns once the daemon has printed its address line and then its pid
    // line.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, error.out())) {
        // pid_ stays 0 here, so stop signals nothing.
        ADD_FAILURE() << "dbus-daemon did not start: " << error.message();
        return;
    }
    platform::ownership::CharPtr owned_out(out);
    std::istringstream lines(out);
    lines >> address_ >> pid_;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
}

BusDaemon::~BusDaemon() {
    stop();
}

void BusDaemon::stop() {
    // Zeroing pid_ lets stop and then the destructor signal the daemon only once.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        pid_ = 0;
    }
}

void use_private_session_bus() {
    // Built on the first call only and destroyed at process exit.
    static PrivateBus bus;
    started = true;
}

bool private_session_bus_started() {
    return started;
}

GObjectPtr<GDBusConnection> second_connection() {
    // The flags make this connection authenticate and register with the bus, giving it a unique
    // name of its own; a failure yields null.
    platform::ownership::CharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

void sync_with_bus(GDBusConnection* connection) {
    // GetId waits for the bus to answer, and the bus handles one connection's messages in order,
    // so requests sent earlier are in force by then.
    platform::ownership::VariantPtr reply =
        platform::ownership::adopt_variant(g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    EXPECT_TRUE(reply);
}

CommandResult run_command(const std::vector<std::string>& argv) {
    std::vector<const gchar*> args;
    for (const std::string& arg : argv) {
        args.push_back(arg.c_str());
    }
    args.push_back(nullptr);
    CommandResult result;
    ErrorSlot error;
    auto process = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_newv(args.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_PIPE),
                          error.out()));
    if (!process) {
        result.err = error.message();
        return result;
    }
    Communication done;
    g_subprocess_communicate_async(process.get(), nullptr, nullptr, on_communicated, &done);
    // Blocking iterations run on_communicated and also any of this process's D-Bus handlers that
    // the child calls meanwhile.
    while (!done.finished) {
        g_main_context_iteration(nullptr, TRUE);
    }
    result.out = text_of(done.out);
    result.err = text_of(done.err);
    // A child ended by a signal gives -1, so ok() is false.
    result.exit_status = g_subprocess_get_if_exited(process.get())
                             ? g_subprocess_get_exit_status(process.get())
                             : -1;
    return result;
}

bool iterate_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    // done() is asked once more, so a condition met right at the deadline still counts.
    return done();
}

CommandResult gdbus_call(const std::string& destination, const std::string& path,
                         const std::string& method, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"gdbus",         "call", "--session", "--dest", destination,
                                     "--object-path", path,   "--method",  method,   "--"};
    // Arguments come after "--", so ones starting with a dash reach the method rather than gdbus's
    // own options.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_command(argv);
}

}  // namespace zr::testing
