#pragma once
// Owning handles for GLib values, so that no reference is released by hand.

#include <gio/gio.h>

#include <memory>
#include <string>

namespace platform::gdbus {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

struct CharFree {
    void operator()(gchar* text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

// A signal handler connected to an instance, disconnected when the value is destroyed. The
// connection holds a reference, so the instance outlives it.
class SignalConnection {
  public:
    SignalConnection(gpointer instance, gulong id) : instance_(g_object_ref(instance)), id_(id) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(other.id_) {}
    SignalConnection& operator=(SignalConnection&&) = delete;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() {
        if (instance_) {
            g_signal_handler_disconnect(instance_.get(), id_);
        }
    }

  private:
    ObjectPtr<void> instance_;
    gulong id_;
};

// Takes ownership of a new or floating value.
inline VariantPtr adopt(GVariant* value) {
    return VariantPtr(value == nullptr ? nullptr : g_variant_ref_sink(value));
}

// Fills an ErrorPtr through the GError** out-parameter of a GLib call.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const { return error_ != nullptr ? error_->message : ""; }
    const GError* get() const { return error_; }

  private:
    GError* error_ = nullptr;
};

}  // namespace platform::gdbus
