/*
 * Watches one name on a bus and forwards each change of owner to the stored callbacks. The
 * constructor registers two static trampolines with this object as their user data, and the
 * destructor unwatches by the stored id. The object cannot be copied or moved, so the pointer the
 * watch holds stays valid until it is destroyed.
 */
#include "gdbus/name_watch.h"

namespace platform::gdbus {

NameWatch::NameWatch(GDBusConnection* connection, const std::string& name, Appeared appeared,
                     Vanished vanished)
    : appeared_(std::move(appeared)), vanished_(std::move(vanished)) {
    id_ = g_bus_watch_name_on_connection(connection, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                         &NameWatch::on_appeared, &NameWatch::on_vanished, this,
                                         nullptr);
}

NameWatch::~NameWatch() {
    g_bus_unwatch_name(id_);
}

void NameWatch::on_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                            gpointer user_data) noexcept {
    static_cast<NameWatch*>(user_data)->appeared_(owner);
}

void NameWatch::on_vanished(GDBusConnection*, const gchar*, gpointer user_data) noexcept {
    auto& watch = *static_cast<NameWatch*>(user_data);
    // Vanished defaults to empty, so it is tested before the call; appeared is called without a
    // test.
    if (watch.vanished_) {
        watch.vanished_();
    }
}

}  // namespace platform::gdbus
