/*
 * Runs a callback once when a bus connection emits "closed". on_closed moves the callback out and
 * clears it before calling it, so any later emission finds nothing to run.
 */
#include "gdbus/bus_loss.h"

#include "gdbus/bus.h"

namespace platform::gdbus {

BusLossWatch::BusLossWatch(GDBusConnection* connection, Lost lost)
    : lost_(std::move(lost)),
      closed_(ownership::connect_signal(connection, "closed", &BusLossWatch::on_closed, this)) {
    survive_closing(connection);
}

void BusLossWatch::on_closed(GDBusConnection*, gboolean, GError*, gpointer user_data) noexcept {
    auto& watch = *static_cast<BusLossWatch*>(user_data);
    if (watch.lost_) {
        Lost lost = std::move(watch.lost_);
        watch.lost_ = nullptr;
        lost();
    }
}

}  // namespace platform::gdbus
