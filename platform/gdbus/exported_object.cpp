/*
 * Serves bus objects through a C++ ObjectHandler. export_interfaces parses introspection XML and
 * registers each interface at the object's path with one shared vtable. Its three noexcept
 * trampolines forward to the handler and turn any std::exception into a FAILED error, because an
 * exception escaping them would terminate the process. Registration ids are kept so the destructor
 * can unregister them, and parsed node info is kept for the object's lifetime. PropertiesChanged
 * rereads current values through the same handler.
 */
#include "gdbus/exported_object.h"

#include <exception>

namespace platform::gdbus {
namespace {

using ownership::ErrorSlot;
using ownership::VariantPtr;

// user_data is the &handler_ that export_interfaces passes at registration.
ObjectHandler& handler_of(gpointer user_data) {
    return *static_cast<ObjectHandler*>(user_data);
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer user_data) noexcept {
    try {
        handler_of(user_data).on_method_call(interface, method, parameters, invocation);
    } catch (const std::exception& error) {
        // The "%s" format keeps a % inside what() from being read as a format directive.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s",
                                              error.what());
    }
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                       const gchar* property, GError** error, gpointer user_data) noexcept {
    try {
        return handler_of(user_data).on_get_property(interface, property, error);
    } catch (const std::exception& failure) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s", failure.what());
        return nullptr;
    }
}

gboolean set_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                      const gchar* property, GVariant* value, GError** error,
                      gpointer user_data) noexcept {
    try {
        return handler_of(user_data).on_set_property(interface, property, value, error);
    } catch (const std::exception& failure) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s", failure.what());
        return FALSE;
    }
}

// The trailing padding member is zero-initialised.
const GDBusInterfaceVTable vtable = {method_call, get_property, set_property, {}};

}  // namespace

// The default refuses every write with NOT_SUPPORTED naming the property.
bool ObjectHandler::on_set_property(std::string_view, std::string_view property, GVariant*,
                                    GError** error) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, "%.*s cannot be changed",
                static_cast<int>(property.size()), property.data());
    return false;
}

ExportedObject::ExportedObject(GDBusConnection* connection, std::string path,
                               ObjectHandler& handler)
    : connection_(ownership::GObjectPtr<GDBusConnection>::retain(connection)),
      path_(std::move(path)),
      handler_(handler) {}

ExportedObject::~ExportedObject() {
    // The destructor body runs before the members are destroyed, so connection_ is still held
    // while each registration is undone.
    for (guint id : registrations_) {
        g_dbus_connection_unregister_object(connection_.get(), id);
    }
}

shell::Status ExportedObject::export_interfaces(std::string_view xml) {
    ErrorSlot error;
    NodeInfoPtr node(g_dbus_node_info_new_for_xml(std::string(xml).c_str(), error.out()));
    if (!node) {
        return shell::make_error("bad introspection data: " + error.message());
    }
    // Walks the null-terminated interfaces array; a null array registers nothing.
    for (GDBusInterfaceInfo** info = node->interfaces; info != nullptr && *info != nullptr;
         ++info) {
        guint id = g_dbus_connection_register_object(connection_.get(), path_.c_str(), *info,
                                                     &vtable, &handler_, nullptr, error.out());
        // Registrations made before a failure stay in registrations_ and are undone by the
        // destructor.
        if (id == 0) {
            return shell::make_error(std::string("cannot export ") + (*info)->name + " at " +
                                     path_ + ": " + error.message());
        }
        registrations_.push_back(id);
    }
    nodes_.push_back(std::move(node));
    return {};
}

void ExportedObject::emit_signal(const char* interface, const char* name,
                                 GVariant* parameters) const {
    // A null destination broadcasts the signal to every listener.
    g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), interface, name,
                                  parameters, nullptr);
}

void ExportedObject::emit_properties_changed(const char* interface,
                                             std::initializer_list<const char*> properties) const {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    for (const char* property : properties) {
        // A fresh error slot for each property. A property whose read fails is left out of the
        // dictionary, and the rest are still sent.
        ErrorSlot error;
        if (VariantPtr value = ownership::adopt_variant(
                handler_.on_get_property(interface, property, error.out()))) {
            g_variant_builder_add(&changed, "{sv}", property, value.get());
        }
    }
    // The "@as" slot takes a ready-made empty string array, so no property is listed as
    // invalidated.
    emit_signal("org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(sa{sv}@as)", interface, &changed, g_variant_new_strv(nullptr, 0)));
}

void reply_empty(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* unknown_property(std::string_view property, GError** error) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %.*s",
                static_cast<int>(property.size()), property.data());
    return nullptr;
}

bool check_arguments(GDBusMethodInvocation* invocation, GVariant* parameters,
                     const char* type_string) {
    // Null parameters count as the wrong type, for example a call with no arguments to a method
    // that expects "(s)".
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type_string))) {
        return true;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "expected arguments of type %s", type_string);
    return false;
}

}  // namespace platform::gdbus
