/*
 * Tests QuietBus, a bus the shell starts for web processes, and SessionBusForChildren, which
 * points child processes at a bus address. QuietBus is checked from the outside in several ways.
 * Its socket sits in a private folder under XDG_RUNTIME_DIR or the temp folder, and another user
 * cannot connect. Peers stuck in authentication are dropped after a time limit, or at once beyond
 * a bound. Closed clients are released whichever thread opened them, and GDBus and libdbus clients
 * get bus answers. Helpers connect as the web engine does or as raw sockets that stall, and they
 * wait without running the main loop.
 */
#include "shell/gtk/web_process_bus.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ownership/ownership.h"
#include "private_bus.h"
#include "temp_folder.h"

namespace gtk = platform::shell::gtk;
using platform::ownership::CharPtr;
using platform::ownership::ErrorSlot;
using platform::ownership::GObjectPtr;
using zr::testing::iterate_until;
using zr::testing::run_command;
using namespace std::chrono_literals;

namespace {

constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* runtime_variable = "XDG_RUNTIME_DIR";

// A connection made as the web engine makes one for each media element: to the session bus of
// its environment, as a bus client (Hello first). It must not end the test when it closes.
GObjectPtr<GDBusConnection> connect_as_web_engine(const std::string& address) {
    // MESSAGE_BUS_CONNECTION makes GDBus send Hello and expect a unique name, so a successful
    // connect already shows the bus answers as a message bus; AUTHENTICATION_CLIENT runs the
    // client side of the handshake.
    ErrorSlot error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    // A failure is recorded, but the empty pointer is still returned so callers can test it.
    EXPECT_TRUE(connection) << error.message();
    if (connection) {
        // Switched off so a connection the bus closes cannot end the test process.
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    }
    return connection;
}

// The name-owning callbacks write this through their user-data pointer; it stays waiting until one
// of them runs.
enum class Ownership { waiting, acquired, lost };

void on_acquired(GDBusConnection*, const gchar*, gpointer data) {
    *static_cast<Ownership*>(data) = Ownership::acquired;
}

void on_lost(GDBusConnection*, const gchar*, gpointer data) {
    *static_cast<Ownership*>(data) = Ownership::lost;
}

// nullopt means unset, so a saved value can be restored exactly, absence included.
std::optional<std::string> environment_variable(const char* name = variable) {
    const char* value = g_getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_environment_variable(const std::optional<std::string>& value,
                              const char* name = variable) {
    if (value) {
        g_setenv(name, value->c_str(), TRUE);
    } else {
        g_unsetenv(name);
    }
}

// What a child process finds as its session bus address, or nothing.
std::optional<std::string> address_a_child_finds() {
    // printenv exits non-zero when the variable is unset, which maps to nullopt; otherwise its
    // output is the value plus a newline.
    auto result = run_command({"printenv", variable});
    if (!result.ok()) {
        return std::nullopt;
    }
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Waits until done() holds or ten seconds have passed (a guard against hanging), without
// iterating any main context: the UI thread's loop does not run meanwhile. Answers done().
bool wait_until(const std::function<bool()>& done) {
    // Polls every millisecond; done() is evaluated once more after the loop, so a condition that
    // became true at the deadline still counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A web process on a thread of its own, with its own main context, opening and closing one
// connection after another as its media elements come and go. Answers how many it opened.
int open_and_close_connections(const std::string& address, int count) {
    platform::ownership::MainContextPtr context(g_main_context_new());
    // A fresh thread-default context makes GDBus attach this thread's connection work to it, not
    // to the global default context the main thread may iterate.
    g_main_context_push_thread_default(context.get());
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        if (auto connection = connect_as_web_engine(address)) {
            ++opened;
            ErrorSlot error;
            EXPECT_TRUE(g_dbus_connection_close_sync(connection.get(), nullptr, error.out()))
                << error.message();
        }
    }
    // Dispatches whatever the closes left queued on this context before it is popped and freed.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    return opened;
}

// The socket of a bus address `unix:path=<escaped path>[,...]`, or "" for any other address.
std::string socket_path_of(const std::string& address) {
    // For example, "unix:path=/tmp/a%20b,guid=x" gives "/tmp/a b"; abstract and other transports
    // give "", as does an escape GLib refuses.
    constexpr std::string_view prefix = "unix:path=";
    if (!address.starts_with(prefix)) {
        return "";
    }
    std::string escaped = address.substr(prefix.size());
    escaped = escaped.substr(0, escaped.find(','));
    CharPtr path(g_uri_unescape_string(escaped.c_str(), nullptr));
    return path ? path.get() : "";
}

// A peer that connects to the bus's socket and sends `sent` (perhaps nothing), then no more.
GObjectPtr<GSocket> connect_and_stop(const std::string& address, std::string_view sent) {
    ErrorSlot error;
    auto peer = GObjectPtr<GSocket>::adopt(g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM,
                                                        G_SOCKET_PROTOCOL_DEFAULT, error.out()));
    auto where = GObjectPtr<GSocketAddress>::adopt(
        g_unix_socket_address_new(socket_path_of(address).c_str()));
    // A raw stream socket with no D-Bus handshake, so the bus sees a peer that is still
    // authenticating.
    if (!peer || !g_socket_connect(peer.get(), where.get(), nullptr, error.out())) {
        ADD_FAILURE() << "cannot connect to " << address << ": " << error.message();
        // The empty pointer tells the caller the connection was never made.
        return {};
    }
    if (!sent.empty()) {
        EXPECT_EQ(g_socket_send(peer.get(), sent.data(), sent.size(), nullptr, error.out()),
                  static_cast<gssize>(sent.size()))
            << error.message();
    }
    return peer;
}

// Whether the bus hangs up on peer within `within`, whatever it answers first.
bool hung_up_within(GSocket* peer, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    char answer[256];
    // Loops because the bus may answer before it hangs up; each read takes at most 256 bytes.
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // The wait takes microseconds; a spent deadline or a wait that times out both mean no
        // hang-up in time.
        if (left.count() <= 0 ||
            !g_socket_condition_timed_wait(peer, G_IO_IN, left.count(), nullptr, nullptr)) {
            return false;
        }
        // Zero is end of stream and a negative value is an error; either one counts as the bus
        // closing.
        if (g_socket_receive(peer, answer, sizeof answer, nullptr, nullptr) <= 0) {
            return true;
        }
    }
}

// The line of a client that offers its credentials (its user id in hexadecimal digits).
std::string external_authentication() {
    std::string hex;
    // Each decimal digit of the uid is sent as the hex of its ASCII code, '0' being 0x30; uid 1000
    // gives "31303030".
    for (char digit : std::to_string(getuid())) {
        hex += "3" + std::string(1, digit);
    }
    // D-Bus requires a single NUL byte before the first command.
    return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
}

}  // namespace

TEST(QuietBus, ListensInAFolderOnlyItsUserCanEnterAndRemovesItWhenItEnds) {
    TempFolder runtime;
    const std::optional<std::string> original = environment_variable(runtime_variable);
    // Runs twice: once with XDG_RUNTIME_DIR set to a temporary folder, and once unset, when the
    // folder is expected under GLib's temp directory.
    for (const std::optional<std::string>& runtime_folder :
         {std::optional<std::string>(runtime.path().string()), std::optional<std::string>()}) {
        set_environment_variable(runtime_folder, runtime_variable);
        const std::string where = runtime_folder.value_or(g_get_tmp_dir());
        std::filesystem::path folder;
        {
            // The bus lives only inside this block, so its folder must be gone right after it.
            auto bus = gtk::QuietBus::start();
            ASSERT_TRUE(bus) << bus.error().message;
            std::filesystem::path socket = socket_path_of(bus.value()->address());
            ASSERT_FALSE(socket.empty()) << bus.value()->address();
            folder = socket.parent_path();
            // The socket's folder sits directly inside the runtime or temp folder.
            EXPECT_EQ(folder.parent_path(), where);
            struct stat info = {};
            ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            // Only the owner's permission bits are set, with no setuid, setgid or sticky bit.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
            EXPECT_EQ(info.st_uid, getuid());
            ASSERT_EQ(lstat(socket.c_str(), &info), 0) << socket;
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(info.st_uid, getuid());
        }
        // Checked after the bus has been destroyed at the end of the block.
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
    // Restores the runtime variable, including its absence.
    set_environment_variable(original, runtime_variable);
}

TEST(QuietBus, AnotherUserCannotReachItsSocket) {
    const passwd* nobody = getpwnam("nobody");
    // Acting as another uid needs root, so the test skips otherwise.
    if (getuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "acting as another user takes root and a user nobody";
    }
    auto bus = gtk::QuietBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    const std::string path = socket_path_of(bus.value()->address());
    ASSERT_FALSE(path.empty()) << bus.value()->address();
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    // Strictly less, so the zeroed tail leaves a terminating NUL.
    ASSERT_LT(path.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, path.c_str(), path.size());
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Only calls that are safe after a fork of a process with threads.
        if (setgid(group) != 0 || setuid(user) != 0) {
            _exit(255);
        }
        int peer = socket(AF_UNIX, SOCK_STREAM, 0);
        // The exit status carries errno so the parent can compare it; EACCES comes from the 0700
        // folder refusing search to other users.
        _exit(connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 ? 0
                                                                                          : errno);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES) << std::strerror(WEXITSTATUS(status));
}

// A peer that stops before it has authenticated: at once, after the first byte, or after it has
// offered its credentials, before it begins.
struct StoppingPeer {
    // Used in test names through PrintTo and the name generator.
    const char* name;
    std::string sent;
};

void PrintTo(const StoppingPeer& peer, std::ostream* out) {
    *out << peer.name;
}

class QuietBusWithAPeerThatStops : public ::testing::TestWithParam<StoppingPeer> {};

TEST_P(QuietBusWithAPeerThatStops, DropsItWhenItsTimeIsUpAndServesTheNextOne) {
    constexpr std::chrono::milliseconds time_limit = 300ms;
    // A bound of four lets this one stalled peer in, so the drop must come from the time limit,
    // not the bound.
    auto bus = gtk::QuietBus::start({.authenticating = 4, .authentication_time = time_limit});
    ASSERT_TRUE(bus) << bus.error().message;
    const gtk::QuietBus& served = *bus.value();
    const auto connected = std::chrono::steady_clock::now();
    auto peer = connect_and_stop(served.address(), GetParam().sent);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(hung_up_within(peer.get(), 10s));
    // Because the hang-up came no earlier than the limit, the time limit is what ended the peer.
    EXPECT_GE(std::chrono::steady_clock::now() - connected, time_limit);
    // The bus's count of authenticating peers must fall back to zero, or the dropped peer would
    // keep holding a slot.
    EXPECT_TRUE(wait_until([&served] { return served.load().authenticating == 0; }));
    // A client that connects after the drop is still served.
    EXPECT_TRUE(connect_as_web_engine(served.address()));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, QuietBusWithAPeerThatStops,
    ::testing::Values(StoppingPeer{"AtOnce", ""}, StoppingPeer{"AfterTheFirstByte", {'\0'}},
                      StoppingPeer{"BeforeItBegins", external_authentication()}),
    [](const ::testing::TestParamInfo<StoppingPeer>& param) { return param.param.name; });

TEST(QuietBus, ClosesConnectionsBeyondItsBoundOfAuthenticatingOnesAtOnceAndLetsHonestOnesIn) {
    constexpr std::size_t bound = 3;
    // With a one-minute limit, any hang-up seen here comes from the bound, not from the time.
    auto bus = gtk::QuietBus::start({.authenticating = bound, .authentication_time = 1min});
    ASSERT_TRUE(bus) << bus.error().message;
    const gtk::QuietBus& served = *bus.value();
    auto authenticating = [&served](std::size_t count) {
        return wait_until([&served, count] { return served.load().authenticating == count; });
    };
    std::vector<GObjectPtr<GSocket>> stopped;
    for (std::size_t i = 0; i < bound - 1; ++i) {
        stopped.push_back(connect_and_stop(served.address(), ""));
    }
    ASSERT_TRUE(authenticating(bound - 1));
    // An honest client gets in while slots remain; it authenticates, and the temporary connection
    // closes at the end of the statement.
    EXPECT_TRUE(connect_as_web_engine(served.address())) << "beside the ones that stopped";

    stopped.push_back(connect_and_stop(served.address(), ""));
    ASSERT_TRUE(authenticating(bound));
    // A fourth stalled peer, one beyond the bound of three.
    auto beyond = connect_and_stop(served.address(), "");
    ASSERT_TRUE(beyond);
    // Long before the minute of the time limit.
    EXPECT_TRUE(hung_up_within(beyond.get(), 10s));
    for (const auto& peer : stopped) {
        // A closed socket would read as readable, so no G_IO_IN means the peers within the bound
        // are still held open.
        EXPECT_EQ(g_socket_condition_check(peer.get(), G_IO_IN), 0) << "one within the bound";
    }

    // Releasing the GSocket closes it and frees one slot, after which the honest client is
    // admitted again.
    stopped.pop_back();
    ASSERT_TRUE(authenticating(bound - 1));
    EXPECT_TRUE(connect_as_web_engine(served.address())) << "once one that stopped has gone";
}

// Many web processes open and close connections at once while the UI thread's loop either runs
// or is busy elsewhere: the bus lets every closed one go all the same.
class QuietBusWhileTheUiLoop : public ::testing::TestWithParam<bool> {};

TEST_P(QuietBusWhileTheUiLoop, LetsGoOfConnectionsOpenedAndClosedFromManyThreadsAtOnce) {
    // With true, the main thread iterates the global default context until every thread has
    // finished; with false, it never does.
    const bool ui_loop_runs = GetParam();
    constexpr int processes = 8;
    constexpr int connections_each = 25;
    auto bus = gtk::QuietBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    const std::string& address = bus.value()->address();

    std::atomic<int> opened = 0;
    // Counts down as each thread finishes, which ends the UI loop below.
    std::atomic<int> running = processes;
    std::vector<std::thread> web_processes;
    for (int i = 0; i < processes; ++i) {
        web_processes.emplace_back([&] {
            opened += open_and_close_connections(address, connections_each);
            --running;
        });
    }
    while (ui_loop_runs && running > 0) {
        g_main_context_iteration(nullptr, FALSE);
    }
    for (std::thread& web_process : web_processes) {
        web_process.join();
    }
    // 8 threads times 25 gives 200 connections, each one opened and closed.
    EXPECT_EQ(opened, processes * connections_each);
    const gtk::QuietBus& served = *bus.value();
    // clients counts the connections the bus still holds; every closed one must be released even
    // when the main loop never ran.
    EXPECT_TRUE(wait_until([&served] { return served.load().clients == 0; }))
        << served.load().clients << " closed connections kept";
}

INSTANTIATE_TEST_SUITE_P(RunsOrIsBusy, QuietBusWhileTheUiLoop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Runs" : "IsBusy";
                         });

TEST(QuietBus, TheWebEnginesConnectionsGetNamesOwnTheirPlayersAndSendSignals) {
    auto bus = gtk::QuietBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    const std::string& address = bus.value()->address();

    auto first = connect_as_web_engine(address);
    auto second = connect_as_web_engine(address);
    ASSERT_TRUE(first && second);
    std::string first_name = g_dbus_connection_get_unique_name(first.get());
    std::string second_name = g_dbus_connection_get_unique_name(second.get());
    // Unique names follow the bus form ":1.N", a different one for each client.
    EXPECT_TRUE(first_name.starts_with(":1.")) << first_name;
    EXPECT_NE(first_name, second_name);

    Ownership ownership = Ownership::waiting;
    // The owner callbacks are dispatched on the global default context, which iterate_until runs.
    guint owner = g_bus_own_name_on_connection(
        first.get(), "org.mpris.MediaPlayer2.example.zentrova.radio.Sandboxed.instance-1",
        G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost, &ownership, nullptr);
    EXPECT_TRUE(iterate_until([&ownership] { return ownership != Ownership::waiting; }));
    EXPECT_EQ(ownership, Ownership::acquired);

    ErrorSlot error;
    // Null arrays given to g_variant_new become empty ones, so the signal carries no changed or
    // invalidated properties.
    EXPECT_TRUE(g_dbus_connection_emit_signal(
        first.get(), nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
        "PropertiesChanged",
        g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", nullptr, nullptr),
        error.out()))
        << error.message();
    EXPECT_TRUE(g_dbus_connection_flush_sync(first.get(), nullptr, error.out())) << error.message();
    g_bus_unown_name(owner);
    // The bus accepted the name and the signal without closing the sender.
    EXPECT_FALSE(g_dbus_connection_is_closed(first.get()));
}

TEST(QuietBus, ALibdbusClientIsAnsweredAsByABus) {
    auto bus = gtk::QuietBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    auto reply = run_command({"dbus-send", "--address=" + bus.value()->address(), "--print-reply",
                              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.RequestName",
                              "string:org.mpris.MediaPlayer2.example.instance-2", "uint32:0"});
    ASSERT_TRUE(reply.ok()) << reply.err;
    // In the D-Bus specification, RequestName reply 1 means the caller became primary owner.
    EXPECT_NE(reply.out.find("uint32 1"), std::string::npos) << reply.out;
}

TEST(SessionBusForChildren, ChildrenStartedMeanwhileGetTheAddressAndLaterOnesTheFormerOne) {
    const std::optional<std::string> original = environment_variable();
    // Once with a previous address and once with none, to check that both a value and its absence
    // are restored.
    for (const std::optional<std::string>& before :
         {std::optional<std::string>("unix:path=/run/user/1000/bus"),
          std::optional<std::string>()}) {
        set_environment_variable(before);
        {
            gtk::SessionBusForChildren starting("unix:abstract=/tmp/dbus-quiet");
            // A child started while the object lives sees the new address.
            EXPECT_EQ(address_a_child_finds(), "unix:abstract=/tmp/dbus-quiet");
        }
        // Once the object is destroyed, children see the former value again, or none.
        EXPECT_EQ(address_a_child_finds(), before) << before.value_or("(none)");
        EXPECT_EQ(environment_variable(), before);
    }
    // Restores the test process's own variable, including its absence.
    set_environment_variable(original);
}
