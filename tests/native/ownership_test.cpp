/*
 * Tests the RAII wrappers of the ownership module for GLib and GObject: Owned with a named free
 * function, attached sources, GObject references, signal connections, GError slots and GVariants.
 * The helpers observe effects without changing them. Finalised uses a weak reference, refcount
 * reads the object's reference count, the count_ callbacks count calls through their data pointer,
 * and GObjectComplaints installs a log handler that counts GObject warnings and criticals.
 */
#include "ownership/ownership.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace ownership = platform::ownership;
using ownership::GObjectPtr;
using ownership::SignalConnection;

namespace {

// Counts count_free calls; a test sets it to zero before it starts.
int freed = 0;
void count_free(int*) {
    ++freed;
}

// Says whether an object has been finalised, without holding a reference to it.
class Finalised {
  public:
    // The weak reference points at this object, so the watched object must be finalised, if at
    // all, while this Finalised still lives.
    explicit Finalised(gpointer object) { g_object_weak_ref(G_OBJECT(object), on_finalised, this); }
    bool operator()() const { return gone_; }

  private:
    static void on_finalised(gpointer data, GObject*) {
        static_cast<Finalised*>(data)->gone_ = true;
    }
    bool gone_ = false;
};

guint refcount(gpointer object) {
    return G_OBJECT(object)->ref_count;
}

void count_call(GCancellable*, gpointer data) {
    ++*static_cast<int*>(data);
}

gboolean count_dispatch(gpointer data) {
    ++*static_cast<int*>(data);
    // Keeps the source scheduled, so only removing it stops further dispatches.
    return G_SOURCE_CONTINUE;
}

// Counts GObject's warnings and criticals, such as one for disconnecting a handler twice.
class GObjectComplaints {
  public:
    // Catches warnings and criticals of the "GLib-GObject" log domain only; the destructor removes
    // the handler again.
    GObjectComplaints()
        : id_(g_log_set_handler(
              "GLib-GObject",
              static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), on_message,
              &count_)) {}
    GObjectComplaints(const GObjectComplaints&) = delete;
    GObjectComplaints& operator=(const GObjectComplaints&) = delete;
    ~GObjectComplaints() { g_log_remove_handler("GLib-GObject", id_); }
    int count() const { return count_; }

  private:
    static void on_message(const gchar*, GLogLevelFlags, const gchar*, gpointer data) {
        ++*static_cast<int*>(data);
    }
    int count_ = 0;
    guint id_;
};

// Of the three wrappers, only one holds the value at scope end; the empty one and the moved-from
// one must not call count_free.
TEST(Owned, FreesItsValueOnceWithTheFunctionItNames) {
    freed = 0;
    int value = 0;
    {
        ownership::Owned<int, count_free> owned(&value);
        ownership::Owned<int, count_free> empty;
        ownership::Owned<int, count_free> moved(std::move(owned));
    }
    EXPECT_EQ(freed, 1);
}

TEST(AttachedSourcePtr, TakesItsSourceOffTheContextWhenItGoes) {
    ownership::MainContextPtr context(g_main_context_new());
    GSource* source = g_idle_source_new();
    int calls = 0;
    g_source_set_callback(source, count_dispatch, &calls, nullptr);
    g_source_attach(source, context.get());
    // An extra reference, so the source can still be inspected after AttachedSourcePtr destroys
    // it.
    ownership::SourcePtr kept(g_source_ref(source));
    {
        ownership::AttachedSourcePtr attached(source);
        // One non-blocking iteration dispatches the idle source once.
        g_main_context_iteration(context.get(), FALSE);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(g_source_is_destroyed(kept.get()));
    // With the source gone, nothing is ready to dispatch, so iteration returns FALSE and the count
    // stays at 1.
    EXPECT_FALSE(g_main_context_iteration(context.get(), FALSE));
    EXPECT_EQ(calls, 1);
}

TEST(GObjectPtr, AdoptTakesOverTheCallersReference) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    Finalised finalised(object);
    {
        // adopt adds no reference, so the count stays at 1 and the object is finalised when owned
        // goes.
        auto owned = GObjectPtr<GObject>::adopt(object);
        EXPECT_EQ(refcount(object), 1U);
    }
    EXPECT_TRUE(finalised());
}

TEST(GObjectPtr, RetainAddsAReferenceAndSinksAFloatingOne) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    {
        // retain adds a reference, giving 2; after the scope the test drops the last one itself.
        auto retained = GObjectPtr<GObject>::retain(object);
        EXPECT_EQ(refcount(object), 2U);
    }
    EXPECT_EQ(refcount(object), 1U);
    g_object_unref(object);

    // A GInitiallyUnowned starts with a floating reference; retain sinks it instead of adding one,
    // so the count is 1 and the object dies with the wrapper.
    GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    Finalised finalised(floating);
    {
        auto sunk = GObjectPtr<GObject>::retain(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
        EXPECT_EQ(refcount(floating), 1U);
    }
    EXPECT_TRUE(finalised());
}

TEST(GObjectPtr, CopiesShareTheObjectUntilTheLastGoes) {
    auto first = GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    Finalised finalised(first.get());
    // A copy adds a reference, while the move into third later transfers one without adding,
    // leaving second empty.
    auto second = first;
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(refcount(first.get()), 2U);
    first.reset();
    EXPECT_FALSE(first);
    EXPECT_FALSE(finalised());
    GObjectPtr<GObject> third;
    third = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(refcount(third.get()), 1U);
    third.reset();
    EXPECT_TRUE(finalised());
}

TEST(SignalConnection, DisconnectsWhenItGoesAndKeepsTheInstanceUntilThen) {
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    int calls = 0;
    {
        // The connection holds its own reference on the instance, giving a count of 2 until it
        // goes.
        SignalConnection connection =
            ownership::connect_signal(cancellable.get(), "cancelled", count_call, &calls);
        EXPECT_EQ(refcount(cancellable.get()), 2U);
        g_cancellable_cancel(cancellable.get());
        EXPECT_EQ(calls, 1);
        // A cancellable emits cancelled once until it is reset, so the reset lets the later cancel
        // call the handler again if it were still connected.
        g_cancellable_reset(cancellable.get());
    }
    EXPECT_EQ(refcount(cancellable.get()), 1U);
    g_cancellable_cancel(cancellable.get());
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, AssigningDisconnectsTheOldHandler) {
    auto first = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    auto second = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    int calls = 0;
    SignalConnection connection =
        ownership::connect_signal(first.get(), "cancelled", count_call, &calls);
    // Assigning replaces the connection to first, which must disconnect its handler.
    connection = ownership::connect_signal(second.get(), "cancelled", count_call, &calls);
    g_cancellable_cancel(first.get());
    EXPECT_EQ(calls, 0);
    g_cancellable_cancel(second.get());
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, LeavesAHandlerAloneThatTheDisposalAlreadyRemoved) {
    auto object = GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    GObjectComplaints complaints;
    {
        SignalConnection connection =
            ownership::connect_signal(object.get(), "notify", count_call, nullptr);
        // Disposal removes the handler first, so the connection's destructor must not disconnect
        // it again, which would make GObject complain.
        g_object_run_dispose(object.get());
    }
    EXPECT_EQ(complaints.count(), 0);
}

TEST(ErrorSlot, HoldsTheErrorOfACallAndFreesIt) {
    ownership::ErrorSlot error;
    EXPECT_FALSE(error);
    EXPECT_EQ(error.message(), "");
    // out() gives the GError** a GLib call fills in.
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "it failed");
    EXPECT_TRUE(error);
    EXPECT_EQ(error.message(), "it failed");
}

TEST(VariantPtr, AdoptSinksAFloatingVariant) {
    GVariant* floating = g_variant_new_int32(7);
    ownership::VariantPtr value = ownership::adopt_variant(floating);
    EXPECT_FALSE(g_variant_is_floating(value.get()));
    EXPECT_EQ(g_variant_get_int32(value.get()), 7);
    // A null variant is passed through as a null pointer.
    EXPECT_EQ(ownership::adopt_variant(nullptr), nullptr);
}

}  // namespace
