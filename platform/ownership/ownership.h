#pragma once
// Ownership of every C resource the program holds (GLib, GObject, curl, libzip, libpng, …), so
// that nothing is released by hand: Owned<T, free> for a value with a free function of its
// own, GObjectPtr for a reference-counted GObject, SignalConnection for a handler that goes with
// its owner, ErrorSlot for a GError** out-parameter, UniqueFd for a file descriptor.

#include <glib-object.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

namespace platform::ownership {

// Calls free_function on a non-null value; what it answers (some answer a status) is dropped.
template <auto free_function>
struct FreeWith {
    template <class T>
    void operator()(T* value) const noexcept {
        static_cast<void>(free_function(value));
    }
};

// A unique owner of a value that free_function releases, such as Owned<CURL, curl_easy_cleanup>.
template <class T, auto free_function>
using Owned = std::unique_ptr<T, FreeWith<free_function>>;

using CharPtr = Owned<gchar, g_free>;
using StrvPtr = Owned<gchar*, g_strfreev>;
using BytesPtr = Owned<GBytes, g_bytes_unref>;
using ErrorPtr = Owned<GError, g_error_free>;
using VariantPtr = Owned<GVariant, g_variant_unref>;
using MainContextPtr = Owned<GMainContext, g_main_context_unref>;
using MainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;
using SourcePtr = Owned<GSource, g_source_unref>;

// Takes an attached source off its context, so that it never fires again, and drops it.
inline void destroy_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
// A source attached to a context for as long as this lives.
using AttachedSourcePtr = Owned<GSource, destroy_source>;

// Takes ownership of a new or floating variant.
inline VariantPtr adopt_variant(GVariant* value) {
    return VariantPtr(value == nullptr ? nullptr : g_variant_ref_sink(value));
}

// A shared strong reference to a GObject: copies add a reference, the last one releases it.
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

// One signal handler, disconnected when this goes. It holds a reference to the instance, so the
// instance outlives the connection; a handler that the instance's disposal already removed is
// left alone.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id)
        : instance_(GObjectPtr<GObject>::retain(G_OBJECT(instance))), id_(id) {}
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::move(other.instance_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ && id_ != 0 && g_signal_handler_is_connected(instance_.get(), id_)) {
            g_signal_handler_disconnect(instance_.get(), id_);
        }
        instance_.reset();
        id_ = 0;
    }

  private:
    GObjectPtr<GObject> instance_;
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

// The GError of a GLib call, filled through its GError** out-parameter and freed with this.
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { ErrorPtr owned(error_); }

    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const { return error_ != nullptr ? error_->message : ""; }
    const GError* get() const { return error_; }

  private:
    GError* error_ = nullptr;
};

// A file descriptor, closed when this goes; -1 holds none.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, so that a failing close is seen.
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_ = -1;
};

}  // namespace platform::ownership
