#include "shell/gtk/web_process_bus.h"

#include <gio/gio.h>

#include <list>
#include <string_view>

#include "gdbus/exported_object.h"
#include "ownership/ownership.h"

namespace platform::shell::gtk {
namespace {

using ownership::CharPtr;
using ownership::connect_signal;
using ownership::ErrorSlot;
using ownership::GObjectPtr;
using ownership::SignalConnection;
using NodeInfoPtr = ownership::Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

constexpr const char* session_bus_variable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* bus_path = "/org/freedesktop/DBus";

// What GLib asks of a message bus: a unique name for the connection, names owned and released,
// match rules for the signals it listens to.
constexpr const char* bus_interface_xml = R"(<node>
  <interface name="org.freedesktop.DBus">
    <method name="Hello"><arg direction="out" type="s"/></method>
    <method name="RequestName">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="out" type="u"/>
    </method>
    <method name="ReleaseName"><arg direction="in" type="s"/><arg direction="out" type="u"/></method>
    <method name="AddMatch"><arg direction="in" type="s"/></method>
    <method name="RemoveMatch"><arg direction="in" type="s"/></method>
  </interface>
</node>)";

// Replies of RequestName and ReleaseName.
constexpr guint32 primary_owner = 1;
constexpr guint32 released = 1;

class Served;

struct Client {
    Served* served = nullptr;
    GObjectPtr<GDBusConnection> connection;
    std::string unique_name;
    guint registration = 0;
    SignalConnection closed;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) noexcept {
    const auto* client = static_cast<const Client*>(data);
    std::string_view name(method);
    if (name == "Hello") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(s)", client->unique_name.c_str()));
    } else if (name == "RequestName") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", primary_owner));
    } else if (name == "ReleaseName") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", released));
    } else {
        gdbus::reply_empty(invocation);
    }
}

const GDBusInterfaceVTable bus_vtable = {on_method_call, nullptr, nullptr, {}};

// The server and its clients, on the bus's own thread.
class Served {
  public:
    Served() = default;
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    ~Served() {
        new_connection_.disconnect();
        while (!clients_.empty()) {
            drop(&clients_.front());
        }
        if (server_) {
            g_dbus_server_stop(server_.get());
        }
    }

    Result<std::string> listen() {
        ErrorSlot error;
        info_.reset(g_dbus_node_info_new_for_xml(bus_interface_xml, error.out()));
        if (!info_) {
            return make_error("the web processes' bus has no interface: " + error.message());
        }
        CharPtr guid(g_dbus_generate_guid());
        std::string where = std::string("unix:tmpdir=") + g_get_tmp_dir();
        server_ = GObjectPtr<GDBusServer>::adopt(g_dbus_server_new_sync(
            where.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER, guid.get(),
            nullptr, nullptr, error.out()));
        if (!server_) {
            return make_error("the web processes' bus cannot start: " + error.message());
        }
        new_connection_ = connect_signal(server_.get(), "new-connection", on_new_connection, this);
        g_dbus_server_start(server_.get());
        return std::string(g_dbus_server_get_client_address(server_.get()));
    }

  private:
    static gboolean on_new_connection(GDBusServer*, GDBusConnection* connection,
                                      gpointer data) noexcept {
        return static_cast<Served*>(data)->accept(connection) ? TRUE : FALSE;
    }

    static void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) noexcept {
        auto* client = static_cast<Client*>(data);
        client->served->drop(client);
    }

    bool accept(GDBusConnection* connection) {
        Client& client = clients_.emplace_back();
        client.served = this;
        client.connection = GObjectPtr<GDBusConnection>::retain(connection);
        client.unique_name = ":1." + std::to_string(++connections_);
        client.registration = g_dbus_connection_register_object(
            connection, bus_path, info_->interfaces[0], &bus_vtable, &client, nullptr, nullptr);
        if (client.registration == 0) {
            clients_.pop_back();
            return false;
        }
        client.closed = connect_signal(connection, "closed", on_closed, &client);
        return true;
    }

    void drop(Client* client) {
        g_dbus_connection_unregister_object(client->connection.get(), client->registration);
        client->closed.disconnect();
        clients_.remove_if([client](const Client& c) { return &c == client; });
    }

    NodeInfoPtr info_;
    GObjectPtr<GDBusServer> server_;
    SignalConnection new_connection_;
    std::list<Client> clients_;
    unsigned connections_ = 0;
};

gboolean quit_loop(gpointer loop) noexcept {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

QuietBus::QuietBus()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {}

Result<std::unique_ptr<QuietBus>> QuietBus::start() {
    auto bus = std::make_unique<QuietBus>();
    std::promise<Result<std::string>> started;
    std::future<Result<std::string>> address = started.get_future();
    bus->thread_ = std::thread([&bus = *bus, &started] { bus.serve(started); });
    Result<std::string> answer = address.get();
    if (!answer) {
        bus->thread_.join();
        return answer.error();
    }
    bus->address_ = std::move(answer).value();
    return bus;
}

void QuietBus::serve(std::promise<Result<std::string>>& started) {
    g_main_context_push_thread_default(context_.get());
    {
        Served served;
        Result<std::string> address = served.listen();
        const bool listening = address.ok();
        // `started` belongs to the starting thread, which goes on once it has the value.
        started.set_value(std::move(address));
        if (listening) {
            g_main_loop_run(loop_.get());
        }
    }
    g_main_context_pop_thread_default(context_.get());
}

QuietBus::~QuietBus() {
    if (thread_.joinable()) {
        // A source rather than a direct quit: the loop may not run yet, and quits once it does.
        ownership::SourcePtr source(g_idle_source_new());
        g_source_set_callback(source.get(), quit_loop, loop_.get(), nullptr);
        g_source_attach(source.get(), context_.get());
        thread_.join();
    }
}

SessionBusForChildren::SessionBusForChildren(const std::string& address) {
    if (const char* current = g_getenv(session_bus_variable)) {
        address_ = current;
    }
    g_setenv(session_bus_variable, address.c_str(), TRUE);
}

SessionBusForChildren::~SessionBusForChildren() {
    if (address_) {
        g_setenv(session_bus_variable, address_->c_str(), TRUE);
    } else {
        g_unsetenv(session_bus_variable);
    }
}

}  // namespace platform::shell::gtk
