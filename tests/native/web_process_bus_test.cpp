#include "shell/gtk/web_process_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ownership/ownership.h"
#include "private_bus.h"

namespace gtk = platform::shell::gtk;
using platform::ownership::ErrorSlot;
using platform::ownership::GObjectPtr;
using zr::testing::iterate_until;
using zr::testing::run_command;

namespace {

constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";

// A connection made as the web engine makes one for each media element: to the session bus of
// its environment, as a bus client (Hello first). It must not end the test when it closes.
GObjectPtr<GDBusConnection> connect_as_web_engine(const std::string& address) {
    ErrorSlot error;
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    EXPECT_TRUE(connection) << error.message();
    if (connection) {
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    }
    return connection;
}

enum class Ownership { waiting, acquired, lost };

void on_acquired(GDBusConnection*, const gchar*, gpointer data) {
    *static_cast<Ownership*>(data) = Ownership::acquired;
}

void on_lost(GDBusConnection*, const gchar*, gpointer data) {
    *static_cast<Ownership*>(data) = Ownership::lost;
}

std::optional<std::string> environment_variable() {
    const char* value = g_getenv(variable);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_environment_variable(const std::optional<std::string>& value) {
    if (value) {
        g_setenv(variable, value->c_str(), TRUE);
    } else {
        g_unsetenv(variable);
    }
}

// What a child process finds as its session bus address, or nothing.
std::optional<std::string> address_a_child_finds() {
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

}  // namespace

TEST(QuietBus, TheWebEnginesConnectionsGetNamesOwnTheirPlayersAndSendSignals) {
    auto bus = gtk::QuietBus::start();
    ASSERT_TRUE(bus) << bus.error().message;
    const std::string& address = bus.value()->address();

    auto first = connect_as_web_engine(address);
    auto second = connect_as_web_engine(address);
    ASSERT_TRUE(first && second);
    std::string first_name = g_dbus_connection_get_unique_name(first.get());
    std::string second_name = g_dbus_connection_get_unique_name(second.get());
    EXPECT_TRUE(first_name.starts_with(":1.")) << first_name;
    EXPECT_NE(first_name, second_name);

    Ownership ownership = Ownership::waiting;
    guint owner = g_bus_own_name_on_connection(
        first.get(), "org.mpris.MediaPlayer2.example.zentrova.radio.Sandboxed.instance-1",
        G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, on_lost, &ownership, nullptr);
    EXPECT_TRUE(iterate_until([&ownership] { return ownership != Ownership::waiting; }));
    EXPECT_EQ(ownership, Ownership::acquired);

    ErrorSlot error;
    EXPECT_TRUE(g_dbus_connection_emit_signal(
        first.get(), nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
        "PropertiesChanged",
        g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", nullptr, nullptr),
        error.out()))
        << error.message();
    EXPECT_TRUE(g_dbus_connection_flush_sync(first.get(), nullptr, error.out())) << error.message();
    g_bus_unown_name(owner);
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
    EXPECT_NE(reply.out.find("uint32 1"), std::string::npos) << reply.out;
}

TEST(SessionBusForChildren, ChildrenStartedMeanwhileGetTheAddressAndLaterOnesTheFormerOne) {
    const std::optional<std::string> original = environment_variable();
    for (const std::optional<std::string>& before :
         {std::optional<std::string>("unix:path=/run/user/1000/bus"),
          std::optional<std::string>()}) {
        set_environment_variable(before);
        {
            gtk::SessionBusForChildren starting("unix:abstract=/tmp/dbus-quiet");
            EXPECT_EQ(address_a_child_finds(), "unix:abstract=/tmp/dbus-quiet");
        }
        EXPECT_EQ(address_a_child_finds(), before) << before.value_or("(none)");
        EXPECT_EQ(environment_variable(), before);
    }
    set_environment_variable(original);
}
