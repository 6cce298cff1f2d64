#pragma once
// A session bus of the test's own: a dbus-daemon started for this test process, plus helpers to
// run real D-Bus clients (gdbus, playerctl) against it while this process keeps answering.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "ownership/ownership.h"

namespace zr::testing {

// A dbus-daemon of the test's own, made the session bus of this process; stopped at the latest
// when the value goes.
class BusDaemon {
  public:
    BusDaemon();
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;
    ~BusDaemon();

    // Ends the daemon: every connection to it closes.
    void stop();

  private:
    std::string address_;
    int pid_ = 0;
};

// Starts the daemon once per process and makes it the session bus; it ends with the process.
void use_private_session_bus();
bool private_session_bus_started();

// Another connection to the session bus: a peer that is not this process's shared connection.
platform::ownership::GObjectPtr<GDBusConnection> second_connection();

// A round trip to the bus on connection: match rules added before it are in force after it.
void sync_with_bus(GDBusConnection* connection);

struct CommandResult {
    int exit_status = -1;
    std::string out;
    std::string err;
    bool ok() const { return exit_status == 0; }
};

// Runs argv to its end while iterating this thread's main context.
CommandResult run_command(const std::vector<std::string>& argv);

// Iterates this thread's main context until done() holds or ten seconds have passed (a guard
// against hanging, not a speed goal). Answers done().
bool iterate_until(const std::function<bool()>& done);

// Shorthand for `gdbus call --session --dest ... --object-path ... --method ...` with arguments.
CommandResult gdbus_call(const std::string& destination, const std::string& path,
                         const std::string& method, const std::vector<std::string>& arguments);

}  // namespace zr::testing
