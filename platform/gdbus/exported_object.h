#pragma once
// An object on the bus whose interfaces come from introspection XML. Calls and property reads
// reach its handler on the main context that was current when the interfaces were exported.

#include <gio/gio.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ownership/ownership.h"
#include "shell/result.h"

namespace platform::gdbus {

using NodeInfoPtr = ownership::Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

class ObjectHandler {
  public:
    virtual ~ObjectHandler() = default;
    // Answers through invocation exactly once. GDBus has already checked the argument types
    // against the introspection data; handlers check them again before reading.
    virtual void on_method_call(std::string_view interface, std::string_view method,
                                GVariant* parameters, GDBusMethodInvocation* invocation) = 0;
    // A new or floating value; nullptr (with error set) for an unknown property.
    virtual GVariant* on_get_property(std::string_view interface, std::string_view property,
                                      GError** error) = 0;
    // Writable properties are refused unless a handler says otherwise.
    virtual bool on_set_property(std::string_view interface, std::string_view property,
                                 GVariant* value, GError** error);
};

class ExportedObject {
  public:
    ExportedObject(GDBusConnection* connection, std::string path, ObjectHandler& handler);
    ExportedObject(const ExportedObject&) = delete;
    ExportedObject& operator=(const ExportedObject&) = delete;
    ~ExportedObject();

    // Registers every interface that the XML describes at the object's path.
    shell::Status export_interfaces(std::string_view xml);

    void emit_signal(const char* interface, const char* name, GVariant* parameters) const;
    // Emits org.freedesktop.DBus.Properties.PropertiesChanged with the current values.
    void emit_properties_changed(const char* interface,
                                 std::initializer_list<const char*> properties) const;

    GDBusConnection* connection() const { return connection_.get(); }
    const std::string& path() const { return path_; }

  private:
    ownership::GObjectPtr<GDBusConnection> connection_;
    std::string path_;
    ObjectHandler& handler_;
    std::vector<NodeInfoPtr> nodes_;
    std::vector<guint> registrations_;
};

// Answers INVALID_ARGS and returns false unless parameters have the given type.
bool check_arguments(GDBusMethodInvocation* invocation, GVariant* parameters,
                     const char* type_string);

// Answers a call that returns nothing.
void reply_empty(GDBusMethodInvocation* invocation);

// What a handler's on_get_property answers for a property it does not have: nullptr, with
// error set to UNKNOWN_PROPERTY.
GVariant* unknown_property(std::string_view property, GError** error);

}  // namespace platform::gdbus
