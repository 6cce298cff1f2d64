#pragma once
// Ownership of GLib objects for the GTK backend: a shared strong reference per GObjectPtr, a
// GError, a GBytes and a signal connection that disconnects itself. Strings, variants and error
// out-parameters use the handles of gdbus/ptr.h.

#include <glib-object.h>

#include <memory>
#include <utility>

#include "gdbus/ptr.h"

namespace platform::shell::gtk {

using gdbus::CharPtr;
using gdbus::ErrorSlot;
using gdbus::VariantPtr;

template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of our own; a floating reference is sunk.
    static GObjectPtr retain(T* object) {
        return GObjectPtr(object != nullptr ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_ != nullptr) {
            g_object_ref(object_);
        }
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    void reset() {
        if (auto* object = std::exchange(object_, nullptr)) {
            g_object_unref(object);
        }
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// One signal handler; disconnected when this goes, while `instance` is still alive.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::exchange(other.instance_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ != nullptr && id_ != 0 && g_signal_handler_is_connected(instance_, id_)) {
            g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

  private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

// Connects a C callback with `data` as its user data.
template <class Callback>
SignalConnection connect_signal(gpointer instance, const char* signal, Callback callback,
                                gpointer data) {
    return SignalConnection(
        instance, g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback),
                                        data, nullptr, static_cast<GConnectFlags>(0)));
}

}  // namespace platform::shell::gtk
