/*
 * Runs a minimal D-Bus message bus on a thread of its own for the web processes: a Unix socket in
 * a private folder, same-user authenticated connections, and fixed answers to the bus methods GLib
 * calls, without routing any message between clients. QuietBus::start launches the thread and
 * waits on a promise for the address that Served::listen produces; serve then runs the loop until
 * the destructor queues a quit. Served moves each connection from a bounded, time-limited
 * authenticating list to the client list, and mirrors both sizes into load_. SessionBusForChildren
 * sets DBUS_SESSION_BUS_ADDRESS while it lives and restores the previous value afterwards.
 */
#include "shell/gtk/web_process_bus.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <list>
#include <string_view>

#include "gdbus/exported_object.h"
#include "ownership/ownership.h"
#include "shell/gtk/socket_folder.h"

namespace platform::shell::gtk {
namespace {

using ownership::AttachedSourcePtr;
using ownership::CharPtr;
using ownership::connect_signal;
using ownership::ErrorSlot;
using ownership::GObjectPtr;
using ownership::SignalConnection;
using NodeInfoPtr = ownership::Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

constexpr const char* session_bus_variable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* socket_folder_prefix = "web-process-bus-";
constexpr const char* socket_name = "bus";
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

// A peer of another user is refused once it has authenticated; the folder keeps it out before.
constexpr auto connection_flags =
    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                      G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER |
                                      G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING);

// Declared ahead because Client and Authenticating point back to their Served.
class Served;

// One per accepted connection. It lives in a std::list so its address stays fixed, because that
// address is the user data of both its object registration and its "closed" handler.
struct Client {
    Served* served = nullptr;
    GObjectPtr<GDBusConnection> connection;
    std::string unique_name;
    // 0 means the registration failed; accept then discards the entry.
    guint registration = 0;
    SignalConnection closed;
};

// A connection still authenticating, cancelled when its time is up.
struct Authenticating {
    Served* served = nullptr;
    // When time_limit fires it cancels this cancellable, which makes the pending authentication
    // finish with no connection; the entry's own address is the user data of that authentication.
    GObjectPtr<GCancellable> cancellable;
    AttachedSourcePtr time_limit;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) noexcept {
    // The Client given as user data in accept; drop unregisters it before erasing, so it is still
    // alive here.
    const auto* client = static_cast<const Client*>(data);
    std::string_view name(method);
    // Hello answers with the name that accept made, so the third connection is told ":1.3".
    if (name == "Hello") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(s)", client->unique_name.c_str()));
    } else if (name == "RequestName") {
        // Every request and every release succeeds whatever the name, because no names are
        // tracked.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", primary_owner));
    } else if (name == "ReleaseName") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", released));
    } else {
        // GDBus checks calls against the registered interface, so only AddMatch and RemoveMatch
        // reach here; no match rule is kept, since this bus never emits signals.
        gdbus::reply_empty(invocation);
    }
}

// Only method calls are handled; the interface has no properties to get or set.
const GDBusInterfaceVTable bus_vtable = {on_method_call, nullptr, nullptr, {}};

gboolean cancel(gpointer cancellable) noexcept {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    // Removing the source makes each time limit fire at most once.
    return G_SOURCE_REMOVE;
}

// The listening socket, the connections authenticating and the clients, all on the bus's own
// thread: each connection is made there, so its signals come there too, whatever the UI
// thread is doing. GLib authenticates each one on a thread of its pool.
class Served {
  public:
    // context_ is the thread default at construction, so Served must be built on the bus thread
    // after serve has pushed its context.
    Served(const QuietBusLimits& limits, QuietBusLoad& load)
        : limits_(limits), load_(load), context_(g_main_context_ref_thread_default()) {}
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    ~Served() {
        // New connections stop before the pending ones are cancelled, so the authenticating list
        // can only shrink from here on.
        incoming_.disconnect();
        if (service_) {
            g_socket_service_stop(service_.get());
            g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
        }
        // Every authentication answers here, cancelled or not, and needs this until it does.
        for (Authenticating& waiting : authenticating_) {
            g_cancellable_cancel(waiting.cancellable.get());
        }
        // Each iteration may dispatch on_authenticated, which removes one entry through settle;
        // the loop blocks until all have answered, because they hold pointers to the list's
        // elements.
        while (!authenticating_.empty()) {
            g_main_context_iteration(context_.get(), TRUE);
        }
        // drop erases the client it is given, so taking the front each time empties the list.
        while (!clients_.empty()) {
            drop(&clients_.front());
        }
    }

    Result<std::string> listen() {
        ErrorSlot error;
        info_.reset(g_dbus_node_info_new_for_xml(bus_interface_xml, error.out()));
        if (!info_) {
            return make_error("the web processes' bus has no interface: " + error.message());
        }
        // folder_ lives as long as Served, so the socket and its folder go when Served does,
        // including on the error returns below.
        Result<std::string> socket = folder_.make(socket_folder_prefix, socket_name);
        if (!socket) {
            return make_error("the web processes' bus has " + socket.error().message);
        }
        // A server-side D-Bus connection needs a GUID; every connection to this bus gets the same
        // one.
        guid_.reset(g_dbus_generate_guid());
        service_ = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
        auto where =
            GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket.value().c_str()));
        if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), where.get(),
                                           G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                           nullptr, error.out())) {
            return make_error("the web processes' bus cannot start: " + error.message());
        }
        // Connected before the service starts so that no incoming connection goes unhandled.
        incoming_ = connect_signal(service_.get(), "incoming", on_incoming, this);
        g_socket_service_start(service_.get());
        CharPtr escaped(g_dbus_address_escape_value(socket.value().c_str()));
        // Escaping keeps special characters of the path intact inside a D-Bus address, where a
        // space, for example, becomes %20.
        return std::string("unix:path=") + escaped.get();
    }

  private:
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                                gpointer data) noexcept {
        static_cast<Served*>(data)->authenticate(connection);
        // TRUE tells the socket service the connection was handled, so no later handler of
        // "incoming" runs for it.
        return TRUE;
    }

    static void on_authenticated(GObject*, GAsyncResult* result, gpointer data) noexcept {
        auto* waiting = static_cast<Authenticating*>(data);
        // Failure, cancellation and timeout all give a null connection, since no error is asked
        // for; settle then only drops the entry.
        auto connection =
            GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_finish(result, nullptr));
        // settle frees waiting; accept takes its own reference, so when the local pointer goes, an
        // accepted client stays alive and a refused connection ends.
        waiting->served->settle(waiting, connection.get());
    }

    static void on_closed(GDBusConnection*, gboolean, GError*, gpointer data) noexcept {
        auto* client = static_cast<Client*>(data);
        // A client that closed goes at once, together with its object registration and its entry.
        client->served->drop(client);
    }

    // One beyond the bound is closed at once.
    void authenticate(GSocketConnection* stream) {
        // With a bound of 4 and four connections already pending, a fifth is closed without
        // authenticating.
        if (authenticating_.size() >= limits_.authenticating) {
            g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
            return;
        }
        Authenticating& waiting = authenticating_.emplace_back();
        waiting.served = this;
        waiting.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        // count() is used as milliseconds, the unit g_timeout_source_new takes.
        waiting.time_limit.reset(
            g_timeout_source_new(static_cast<guint>(limits_.authentication_time.count())));
        // No reference is taken on the cancellable; the source and the cancellable are members of
        // the same entry.
        g_source_set_callback(waiting.time_limit.get(), cancel, waiting.cancellable.get(), nullptr);
        g_source_attach(waiting.time_limit.get(), context_.get());
        load_.authenticating = authenticating_.size();
        // The flags delay message processing, so no call can arrive before accept has registered
        // the bus object and started processing.
        g_dbus_connection_new(G_IO_STREAM(stream), guid_.get(), connection_flags, nullptr,
                              waiting.cancellable.get(), on_authenticated, &waiting);
    }

    // Serves the connection that authenticated, if it did.
    void settle(Authenticating* waiting, GDBusConnection* connection) {
        // Entries are found by address; erasing one also destroys its cancellable and its time
        // limit.
        authenticating_.remove_if([waiting](const Authenticating& a) { return &a == waiting; });
        load_.authenticating = authenticating_.size();
        // A null connection means authentication failed, was cancelled or timed out; there is
        // nothing to close.
        if (connection != nullptr && !accept(connection)) {
            g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        }
    }

    bool accept(GDBusConnection* connection) {
        Client& client = clients_.emplace_back();
        client.served = this;
        client.connection = GObjectPtr<GDBusConnection>::retain(connection);
        // Names are counted from 1 over the life of the bus and never reused, so the first client
        // is ":1.1".
        client.unique_name = ":1." + std::to_string(++connections_);
        client.registration = g_dbus_connection_register_object(
            connection, bus_path, info_->interfaces[0], &bus_vtable, &client, nullptr, nullptr);
        if (client.registration == 0) {
            // The entry that was just added is the last one, so pop_back discards exactly it.
            clients_.pop_back();
            return false;
        }
        client.closed = connect_signal(connection, "closed", on_closed, &client);
        load_.clients = clients_.size();
        // Only from here on do messages flow, so Hello cannot arrive before the object is
        // registered.
        g_dbus_connection_start_message_processing(connection);
        return true;
    }

    void drop(Client* client) {
        // Unregistering before the erase ensures no method call receives a freed Client.
        g_dbus_connection_unregister_object(client->connection.get(), client->registration);
        client->closed.disconnect();
        clients_.remove_if([client](const Client& c) { return &c == client; });
        load_.clients = clients_.size();
    }

    const QuietBusLimits& limits_;
    // The counters belong to QuietBus; only this bus thread writes them.
    QuietBusLoad& load_;
    ownership::MainContextPtr context_;
    NodeInfoPtr info_;
    CharPtr guid_;
    SocketFolder folder_;
    GObjectPtr<GSocketService> service_;
    SignalConnection incoming_;
    std::list<Authenticating> authenticating_;
    std::list<Client> clients_;
    // The source of the unique names; it only grows.
    unsigned connections_ = 0;
};

gboolean quit_loop(gpointer loop) noexcept {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // Removing the source makes the quit happen once.
    return G_SOURCE_REMOVE;
}

}  // namespace

// A context of its own rather than the default one, so the bus never depends on the UI thread's
// loop running.
QuietBus::QuietBus(QuietBusLimits limits)
    : limits_(limits),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_.get(), FALSE)) {}

Result<std::unique_ptr<QuietBus>> QuietBus::start(QuietBusLimits limits) {
    auto bus = std::make_unique<QuietBus>(limits);
    std::promise<Result<std::string>> started;
    std::future<Result<std::string>> address = started.get_future();
    // Both captures refer to objects that outlive their use: started stays on this stack until
    // address.get() returns, which happens only after serve has set the value and stopped touching
    // it.
    bus->thread_ = std::thread([&bus = *bus, &started] { bus.serve(started); });
    Result<std::string> answer = address.get();
    if (!answer) {
        // After a failed listen, serve returns without running the loop, so the join ends
        // promptly.
        bus->thread_.join();
        return answer.error();
    }
    bus->address_ = std::move(answer).value();
    // The thread keeps serving until the destructor stops it.
    return bus;
}

void QuietBus::serve(std::promise<Result<std::string>>& started) {
    // Pushing makes context_ the thread default, so Served records it, and the socket service and
    // the connections made within dispatch their signals here.
    g_main_context_push_thread_default(context_.get());
    {
        // Served is scoped so that its teardown, which iterates context_, finishes before the
        // context is popped.
        Served served(limits_, load_);
        Result<std::string> address = served.listen();
        const bool listening = address.ok();
        // `started` belongs to the starting thread, which goes on once it has the value.
        started.set_value(std::move(address));
        if (listening) {
            // This runs only once this run's folder exists and its socket listens, so the sweep
            // sees that folder as still in use; folders of other live runs are kept by their
            // locks.
            remove_abandoned_socket_folders(socket_folder_prefix, socket_name);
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
        // Attached to the bus context, so the quit runs on the bus thread.
        g_source_attach(source.get(), context_.get());
        // serve returns after the loop quits, destroying Served and with it the socket folder.
        thread_.join();
    }
}

SessionBusForChildren::SessionBusForChildren(const std::string& address) {
    // The previous value is remembered, and stays empty when the variable was unset.
    if (const char* current = g_getenv(session_bus_variable)) {
        address_ = current;
    }
    // Children started while this object lives inherit the new address.
    g_setenv(session_bus_variable, address.c_str(), TRUE);
}

SessionBusForChildren::~SessionBusForChildren() {
    // Restores the earlier address, or removes the variable when none was set.
    if (address_) {
        g_setenv(session_bus_variable, address_->c_str(), TRUE);
    } else {
        g_unsetenv(session_bus_variable);
    }
}

}  // namespace platform::shell::gtk
