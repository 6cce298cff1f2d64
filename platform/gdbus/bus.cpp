/*
 * Connects to the session bus and owns well-known names on it. session_bus fetches the shared
 * connection, refuses one that is already closed, and turns off exit-on-close so that losing the
 * bus later does not end the process. BusName::own asks the bus daemon for a name with a blocking
 * RequestName call that does not queue. It keeps a reference to the connection, and the destructor
 * sends ReleaseName without waiting for the reply.
 */
#include "gdbus/bus.h"

namespace platform::gdbus {
namespace {

using ownership::ErrorSlot;
using ownership::GObjectPtr;
using ownership::VariantPtr;

constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* bus_interface = "org.freedesktop.DBus";

// Flags and replies of RequestName.
constexpr guint32 do_not_queue = 4;
// The two RequestName replies that mean this connection holds the name; because of do_not_queue,
// any other reply means another owner has it.
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;

}  // namespace

shell::Result<GObjectPtr<GDBusConnection>> session_bus() {
    ErrorSlot error;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    if (connection == nullptr) {
        return shell::make_error("no session bus: " + error.message());
    }
    // Adopted before the closed check, so the reference is dropped on that error path too.
    auto bus = GObjectPtr<GDBusConnection>::adopt(connection);
    // GIO keeps handing out the shared connection after the bus went.
    if (g_dbus_connection_is_closed(connection)) {
        return shell::make_error("no session bus: the connection to it is closed");
    }
    survive_closing(connection);
    return bus;
}

void survive_closing(GDBusConnection* connection) {
    g_dbus_connection_set_exit_on_close(connection, FALSE);
}

shell::Result<BusName> BusName::own(GDBusConnection* connection, std::string name) {
    ErrorSlot error;
    // A reply is a full reference already, not a floating one.
    VariantPtr reply(g_dbus_connection_call_sync(
        connection, bus_service, bus_path, bus_interface, "RequestName",
        g_variant_new("(su)", name.c_str(), do_not_queue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!reply) {
        return shell::make_error("the bus name " + name +
                                 " could not be owned: " + error.message());
    }
    guint32 answer = 0;
    g_variant_get(reply.get(), "(u)", &answer);
    // With answer 0 left from a failed read, or any other code, the name counts as taken.
    if (answer != primary_owner && answer != already_owner) {
        return shell::make_error("the bus name " + name +
                                 " could not be owned: another process owns it");
    }
    // Retains its own reference, so the connection lives as long as the name does.
    return BusName(GObjectPtr<GDBusConnection>::retain(connection), std::move(name));
}

BusName::BusName(GObjectPtr<GDBusConnection> connection, std::string name)
    : connection_(std::move(connection)), name_(std::move(name)) {}

BusName::~BusName() {
    // A moved-from BusName has a null connection, so only the live value sends ReleaseName.
    if (connection_) {
        // Fire and forget: the bus drops the name with the connection anyway.
        g_dbus_connection_call(connection_.get(), bus_service, bus_path, bus_interface,
                               "ReleaseName", g_variant_new("(s)", name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
}

}  // namespace platform::gdbus
