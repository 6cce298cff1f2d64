#pragma once
// Tells when a bus connection closes (the bus daemon ended, or the connection broke), once, on
// the main context that was current when the connection was made.

#include <gio/gio.h>

#include <functional>

#include "ownership/ownership.h"

namespace platform::gdbus {

class BusLossWatch {
  public:
    using Lost = std::function<void()>;

    // Also keeps the process running when the connection closes.
    BusLossWatch(GDBusConnection* connection, Lost lost);
    BusLossWatch(const BusLossWatch&) = delete;
    BusLossWatch& operator=(const BusLossWatch&) = delete;
    ~BusLossWatch() = default;

  private:
    static void on_closed(GDBusConnection* connection, gboolean remote_peer_vanished, GError* error,
                          gpointer user_data) noexcept;

    Lost lost_;
    ownership::SignalConnection closed_;
};

}  // namespace platform::gdbus
