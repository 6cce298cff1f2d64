// A scriptable peer on the session bus for end-to-end tests: it exports the objects that a
// script describes (introspection XML, property values and method replies as GVariant text),
// records every call on standard output as one JSON object a line, and takes further script
// lines on standard input at run time. Objects with the StatusNotifierWatcher interface also
// keep its list of registered items, so the peer can stand in for a desktop's tray host.
//
//   zr-dbus-peer [--name NAME] SCRIPT
//
// Script lines (also accepted on standard input):
//   xml FILE                                   interfaces that later lines may name
//   object PATH INTERFACE                      export INTERFACE at PATH
//   property PATH INTERFACE NAME VALUE         set a property (emits PropertiesChanged at run time)
//   reply PATH INTERFACE METHOD VALUE          the tuple that METHOD answers with
//   signal PATH INTERFACE MEMBER VALUE         emit a signal with the tuple VALUE
//
// The peer ends when standard input closes, so it never outlives the test that runs it.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

#define WATCHER_INTERFACE "org.kde.StatusNotifierWatcher"

// Describes one interface that one exported path serves; a path with several interfaces gets one
// Object for each, which is why find_object matches on both path and interface name. The info is
// borrowed from a node kept in node_infos. Both tables own their keys and their values, and they
// free them when an entry is replaced.
typedef struct {
    char* path;
    GDBusInterfaceInfo* info;
    GHashTable* properties;  // name -> GVariant
    GHashTable* replies;     // method name -> GVariant tuple
} Object;

// Stands for one entry of the watcher's list of items. The item string is the key that
// register_item checks for duplicates. The watch is the id that on_item_vanished passes to
// g_bus_unwatch_name when it drops the entry.
typedef struct {
    char* item;  // "bus name" + "object path", as the watcher lists it
    char* bus_name;
    guint watch;
} Registration;

// Main sets these up before any script line runs. The arrays have no free function, so whatever is
// removed from them must be freed by hand. exit_code stays 0 unless fail runs.
static GDBusConnection* bus;
static GPtrArray* node_infos;     // GDBusNodeInfo
static GPtrArray* objects;        // Object
static GPtrArray* registrations;  // Registration
static GMainLoop* loop;
static int exit_code;

// Writes one JSON object from key/value string pairs ended by NULL.
static void print_event(const char* event, ...) {
    GString* out = g_string_new("{\"event\":\"");
    g_string_append(out, event);
    g_string_append_c(out, '"');
    va_list args;
    va_start(args, event);
    for (const char* key = va_arg(args, const char*); key; key = va_arg(args, const char*)) {
        const char* value = va_arg(args, const char*);
        g_string_append_printf(out, ",\"%s\":\"", key);
        for (const unsigned char* c = (const unsigned char*)(value ? value : ""); *c; ++c) {
            if (*c == '"' || *c == '\\')
                g_string_append_printf(out, "\\%c", *c);
            else if (*c < 0x20)
                g_string_append_printf(out, "\\u%04x", *c);
            else
                g_string_append_c(out, (char)*c);
        }
        g_string_append_c(out, '"');
    }
    va_end(args);
    g_string_append(out, "}\n");
    // Flushing after each event lets a test that reads the pipe see every line as soon as it is
    // written.
    fputs(out->str, stdout);
    fflush(stdout);
    g_string_free(out, TRUE);
}

// Quitting the loop makes main return 1 once the error event has been printed.
static void fail(const char* message) {
    print_event("error", "message", message, NULL);
    exit_code = 1;
    g_main_loop_quit(loop);
}

// Searches the xml files in load order, so when two files define the same interface, the first one
// loaded is the one used.
static GDBusInterfaceInfo* find_interface(const char* name) {
    for (guint i = 0; i < node_infos->len; ++i) {
        GDBusNodeInfo* node = g_ptr_array_index(node_infos, i);
        GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name);
        if (info)
            return info;
    }
    return NULL;
}

static Object* find_object(const char* path, const char* interface) {
    for (guint i = 0; i < objects->len; ++i) {
        Object* object = g_ptr_array_index(objects, i);
        if (strcmp(object->path, path) == 0 && strcmp(object->info->name, interface) == 0)
            return object;
    }
    return NULL;
}

// Checks the text against the given type in GVariant text format. On failure it returns NULL with
// the error set.
static GVariant* parse_value(const char* type, const char* text, GError** error) {
    g_autoptr(GVariantType) variant_type = g_variant_type_new(type);
    GVariant* value = g_variant_parse(variant_type, text, NULL, NULL, error);
    return value ? g_variant_ref_sink(value) : NULL;
}

// Text read as the tuple of a method's or signal's arguments.
static GVariant* parse_tuple(GDBusArgInfo** args, const char* text, GError** error) {
    g_autoptr(GString) type = g_string_new("(");
    for (GDBusArgInfo** arg = args; arg && *arg; ++arg)
        g_string_append(type, (*arg)->signature);
    g_string_append_c(type, ')');
    return parse_value(type->str, text, error);
}

static gboolean not_found(GError** error, const char* kind, const char* interface, const char* name,
                          const char* path) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no %s %s.%s at %s", kind, interface, name,
                path);
    return FALSE;
}

// Sends the signal to every listener (NULL destination) with one changed entry and an empty list
// of invalidated names. g_variant_new ends the builder it is given.
static void emit_properties_changed(Object* object, const char* name, GVariant* value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", name, value);
    g_dbus_connection_emit_signal(
        bus, NULL, object->path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", object->info->name, &changed, NULL), NULL);
}

// The table takes its own reference, so the caller still owns value. announce is FALSE for script
// lines read at startup and TRUE for lines read at run time and for remote Set calls.
static void store_property(Object* object, const char* name, GVariant* value, gboolean announce) {
    g_hash_table_replace(object->properties, g_strdup(name), g_variant_ref(value));
    if (announce)
        emit_properties_changed(object, name, value);
}

// Rebuilds the whole list in registration order and stores it as the watcher's property,
// announcing the change. The reference sunk here is released after store_property has taken its
// own.
static void publish_registered_items(Object* watcher) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (guint i = 0; i < registrations->len; ++i) {
        Registration* registration = g_ptr_array_index(registrations, i);
        g_variant_builder_add(&items, "s", registration->item);
    }
    GVariant* value = g_variant_ref_sink(g_variant_builder_end(&items));
    store_property(watcher, "RegisteredStatusNotifierItems", value, TRUE);
    g_variant_unref(value);
}

// Each call drops only the first registration whose bus name matches. It emits the Unregistered
// signal before freeing the entry, because the signal still needs the item text. Removing with
// g_ptr_array_remove_index keeps the remaining entries in order, so the list that is then
// republished stays in registration order.
static void on_item_vanished(GDBusConnection* connection, const char* name, gpointer data) {
    (void)connection;
    Object* watcher = data;
    for (guint i = 0; i < registrations->len; ++i) {
        Registration* registration = g_ptr_array_index(registrations, i);
        if (strcmp(registration->bus_name, name) != 0)
            continue;
        print_event("unregistered", "item", registration->item, "bus_name", name, NULL);
        g_dbus_connection_emit_signal(bus, NULL, watcher->path, WATCHER_INTERFACE,
                                      "StatusNotifierItemUnregistered",
                                      g_variant_new("(s)", registration->item), NULL);
        g_bus_unwatch_name(registration->watch);
        g_free(registration->item);
        g_free(registration->bus_name);
        g_free(registration);
        g_ptr_array_remove_index(registrations, i);
        publish_registered_items(watcher);
        return;
    }
}

// A service is a bus name (the item sits at /StatusNotifierItem) or an object path on the
// caller's own connection.
static void register_item(Object* watcher, const char* sender, const char* service) {
    const gboolean is_path = service[0] == '/';
    const char* bus_name = is_path ? sender : service;
    const char* path = is_path ? service : "/StatusNotifierItem";
    g_autofree char* item = g_strconcat(bus_name, path, NULL);
    for (guint i = 0; i < registrations->len; ++i) {
        Registration* known = g_ptr_array_index(registrations, i);
        if (strcmp(known->item, item) == 0)
            return;
    }
    Registration* registration = g_new0(Registration, 1);
    registration->item = g_strdup(item);
    registration->bus_name = g_strdup(bus_name);
    g_ptr_array_add(registrations, registration);
    print_event("registered", "item", item, "bus_name", bus_name, "path", path, "sender", sender,
                "service", service, NULL);
    g_dbus_connection_emit_signal(bus, NULL, watcher->path, WATCHER_INTERFACE,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item), NULL);
    publish_registered_items(watcher);
    // The watch starts last, so the registration is already in the list whenever on_item_vanished
    // looks for its bus name.
    registration->watch = g_bus_watch_name_on_connection(
        bus, bus_name, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL, on_item_vanished, watcher, NULL);
}

// Every call is logged first. A registration call on the watcher interface is recorded on any
// object path and is then still answered like any other method.
static void on_method_call(GDBusConnection* connection, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection;
    (void)path;
    Object* object = data;
    g_autofree char* args = g_variant_print(parameters, TRUE);
    print_event("call", "sender", sender, "path", object->path, "interface", interface, "member",
                method, "args", args, NULL);
    if (strcmp(interface, WATCHER_INTERFACE) == 0 &&
        strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = NULL;
        // "(&s)" borrows the string from parameters, so it is valid only for the length of this
        // call.
        g_variant_get(parameters, "(&s)", &service);
        register_item(object, sender, service);
    }
    // Replies are looked up by method name alone. The extra reference is given to the invocation,
    // so the scripted reply stays stored for later calls.
    GVariant* reply = g_hash_table_lookup(object->replies, method);
    if (reply) {
        g_dbus_method_invocation_return_value(invocation, g_variant_ref(reply));
        return;
    }
    const GDBusMethodInfo* info = g_dbus_method_invocation_get_method_info(invocation);
    // A method that declares output arguments but has no scripted reply gets a D-Bus Failed error.
    // A method with no outputs gets an empty reply.
    if (info->out_args && info->out_args[0]) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                              "no reply scripted for %s.%s", interface, method);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

// Only values that were scripted or set remotely exist. Any other property gets UnknownProperty.
// GDBus takes ownership of the returned reference.
static GVariant* on_get_property(GDBusConnection* connection, const char* sender, const char* path,
                                 const char* interface, const char* name, GError** error,
                                 gpointer data) {
    (void)connection;
    (void)sender;
    (void)path;
    Object* object = data;
    GVariant* value = g_hash_table_lookup(object->properties, name);
    if (!value) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY,
                    "no value scripted for %s.%s", interface, name);
        return NULL;
    }
    return g_variant_ref(value);
}

// Each remote Set that reaches this handler is logged, stored and announced with
// PropertiesChanged.
static gboolean on_set_property(GDBusConnection* connection, const char* sender, const char* path,
                                const char* interface, const char* name, GVariant* value,
                                GError** error, gpointer data) {
    (void)connection;
    (void)path;
    (void)error;
    Object* object = data;
    g_autofree char* text = g_variant_print(value, TRUE);
    print_event("set", "sender", sender, "path", object->path, "interface", interface, "property",
                name, "value", text, NULL);
    store_property(object, name, value, TRUE);
    return TRUE;
}

// One table serves every object; the Object passed as user data tells the handlers which one was
// called.
static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, on_set_property, {0}};

// The interface must come from an earlier xml line. The object is added to objects only after the
// bus accepts it, so find_object never returns an object that is not exported.
static gboolean add_object(const char* path, const char* interface, GError** error) {
    GDBusInterfaceInfo* info = find_interface(interface);
    if (!info) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "interface %s is in no xml file",
                    interface);
        return FALSE;
    }
    Object* object = g_new0(Object, 1);
    object->path = g_strdup(path);
    object->info = info;
    object->properties =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_variant_unref);
    object->replies =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_variant_unref);
    if (!g_dbus_connection_register_object(bus, path, info, &vtable, object, NULL, error))
        return FALSE;
    g_ptr_array_add(objects, object);
    return TRUE;
}

// The object must exist and the property must be declared in its XML. The text is parsed with the
// declared signature, so a property of signature "s" takes text such as 'hi'.
static gboolean set_property(const char* path, const char* interface, const char* name,
                             const char* text, gboolean announce, GError** error) {
    Object* object = find_object(path, interface);
    GDBusPropertyInfo* info =
        object ? g_dbus_interface_info_lookup_property(object->info, name) : NULL;
    if (!info)
        return not_found(error, "property", interface, name, path);
    g_autoptr(GVariant) value = parse_value(info->signature, text, error);
    if (!value)
        return FALSE;
    store_property(object, name, value, announce);
    return TRUE;
}

// The text is parsed against the method's output arguments. A later reply line for the same method
// replaces the earlier one.
static gboolean set_reply(const char* path, const char* interface, const char* method,
                          const char* text, GError** error) {
    Object* object = find_object(path, interface);
    GDBusMethodInfo* info =
        object ? g_dbus_interface_info_lookup_method(object->info, method) : NULL;
    if (!info)
        return not_found(error, "method", interface, method, path);
    GVariant* value = parse_tuple(info->out_args, text, error);
    if (!value)
        return FALSE;
    g_hash_table_replace(object->replies, g_strdup(method), value);
    return TRUE;
}

// The arguments are checked against the signal's declared arguments. The signal goes to every
// listener, and the line fails if emitting fails.
static gboolean emit_signal(const char* path, const char* interface, const char* member,
                            const char* text, GError** error) {
    Object* object = find_object(path, interface);
    GDBusSignalInfo* info =
        object ? g_dbus_interface_info_lookup_signal(object->info, member) : NULL;
    if (!info)
        return not_found(error, "signal", interface, member, path);
    g_autoptr(GVariant) value = parse_tuple(info->args, text, error);
    if (!value)
        return FALSE;
    return g_dbus_connection_emit_signal(bus, NULL, path, interface, member, value, error);
}

// The node is never freed, because each Object borrows its interface info from it.
static gboolean load_xml(const char* file, GError** error) {
    g_autofree char* text = NULL;
    if (!g_file_get_contents(file, &text, NULL, error))
        return FALSE;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text, error);
    if (!node)
        return FALSE;
    g_ptr_array_add(node_infos, node);
    return TRUE;
}

// The line is split at single spaces into at most five words, so the last word keeps its inner
// spaces. Example: "reply /a I M ('x y',)" makes words[4] "('x y',)". Runs of spaces between
// fields give empty words.
static gboolean run_line(const char* line, gboolean at_run_time, GError** error) {
    g_autofree char* trimmed = g_strstrip(g_strdup(line));
    // Blank lines and lines starting with # are accepted without doing anything.
    if (trimmed[0] == '\0' || trimmed[0] == '#')
        return TRUE;
    g_auto(GStrv) words = g_strsplit(trimmed, " ", 5);
    const guint count = g_strv_length(words);
    const char* command = words[0];
    if (strcmp(command, "xml") == 0 && count >= 2) {
        // The file is the rest of the line after "xml", so a path that contains spaces still
        // works.
        g_autofree char* file = g_strstrip(g_strdup(trimmed + strlen("xml")));
        return load_xml(file, error);
    }
    if (strcmp(command, "object") == 0 && count == 3)
        return add_object(words[1], words[2], error);
    // PropertiesChanged is emitted only for property lines read at run time.
    if (count == 5 && strcmp(command, "property") == 0)
        return set_property(words[1], words[2], words[3], words[4], at_run_time, error);
    if (count == 5 && strcmp(command, "reply") == 0)
        return set_reply(words[1], words[2], words[3], words[4], error);
    if (count == 5 && strcmp(command, "signal") == 0)
        return emit_signal(words[1], words[2], words[3], words[4], error);
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "cannot read the line: %s",
                trimmed);
    return FALSE;
}

// Reads one line each time the channel wakes it. End of input or a read error quits the loop, so
// the peer stops once the test closes its standard input. Every other line is answered with a done
// or refused event that echoes it.
static gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    g_autofree char* line = NULL;
    g_autoptr(GError) error = NULL;
    GIOStatus status = g_io_channel_read_line(channel, &line, NULL, NULL, &error);
    if (status == G_IO_STATUS_AGAIN)
        return G_SOURCE_CONTINUE;
    if (status != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    // run_line works on its own copy, so trimming line here only affects what is echoed.
    if (run_line(line, TRUE, &error))
        print_event("done", "line", g_strstrip(line), NULL);
    else
        print_event("refused", "line", g_strstrip(line), "message", error->message, NULL);
    return G_SOURCE_CONTINUE;
}

// Announced once the name is owned, or straight away when there is no --name. The name field is
// empty when no name was asked for.
static void announce_ready(const char* name) {
    print_event("ready", "unique_name", g_dbus_connection_get_unique_name(bus), "name", name, NULL);
}

static void on_name_acquired(GDBusConnection* connection, const char* name, gpointer data) {
    (void)connection;
    (void)data;
    announce_ready(name);
}

// The name is requested with DO_NOT_QUEUE, so a name that is already taken ends up here at once
// and ends the peer with exit code 1.
static void on_name_lost(GDBusConnection* connection, const char* name, gpointer data) {
    (void)connection;
    (void)data;
    g_autofree char* message = g_strdup_printf("lost or could not own the name %s", name);
    fail(message);
}

// --name takes the argument after it. Any other argument is the script, and when several are given
// the last one wins.
int main(int argc, char** argv) {
    const char* name = NULL;
    const char* script = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else
            script = argv[i];
    }
    if (!script) {
        fprintf(stderr, "usage: zr-dbus-peer [--name NAME] SCRIPT\n");
        return 2;
    }
    loop = g_main_loop_new(NULL, FALSE);
    node_infos = g_ptr_array_new();
    objects = g_ptr_array_new();
    registrations = g_ptr_array_new();
    g_autoptr(GError) error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    g_autofree char* text = NULL;
    // If the bus cannot be reached, error is already set and the script is not read. Script lines
    // run in order and stop at the first one that fails.
    if (bus && g_file_get_contents(script, &text, NULL, &error)) {
        g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
        for (char** line = lines; *line && !error; ++line)
            run_line(*line, FALSE, &error);
    }
    // A failing script line, or a failure to reach the bus or read the script, ends the program
    // here, before the main loop runs.
    if (error) {
        print_event("error", "message", error->message, NULL);
        return 1;
    }
    // HUP and ERR are watched too, so closing standard input still reaches on_stdin and ends the
    // loop.
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);
    // The name is requested only after every script object is exported, so a client that sees the
    // name appear already finds the objects.
    if (name)
        g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     on_name_acquired, on_name_lost, NULL, NULL);
    else
        announce_ready("");
    g_main_loop_run(loop);
    return exit_code;
}
