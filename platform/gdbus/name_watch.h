#pragma once
// Follows a name on the bus: a callback each time it gets an owner and each time it has none,
// until the value is destroyed.

#include <gio/gio.h>

#include <functional>
#include <string>

namespace platform::gdbus {

class NameWatch {
  public:
    using Appeared = std::function<void(const std::string& owner)>;
    using Vanished = std::function<void()>;

    // Calls appeared on the current main context when name has an owner now or later, and
    // vanished when it has none (also at once, and when the connection closes).
    NameWatch(GDBusConnection* connection, const std::string& name, Appeared appeared,
              Vanished vanished = {});
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;
    ~NameWatch();

  private:
    static void on_appeared(GDBusConnection* connection, const gchar* name, const gchar* owner,
                            gpointer user_data) noexcept;
    static void on_vanished(GDBusConnection* connection, const gchar* name,
                            gpointer user_data) noexcept;

    Appeared appeared_;
    Vanished vanished_;
    guint id_ = 0;
};

}  // namespace platform::gdbus
