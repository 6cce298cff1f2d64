#pragma once
// The session bus and well-known names on it.

#include <gio/gio.h>

#include <string>

#include "ownership/ownership.h"
#include "shell/result.h"

namespace platform::gdbus {

// The process's shared session-bus connection; an error once the bus went. When the bus goes
// away later the process runs on: GIO's default for the shared connection would end it then.
shell::Result<ownership::GObjectPtr<GDBusConnection>> session_bus();

// Keeps the process running when connection's peer goes away.
void survive_closing(GDBusConnection* connection);

// A well-known name owned by this process until the value is destroyed. Owning is synchronous,
// so a caller learns at once whether the name was free.
class BusName {
  public:
    static shell::Result<BusName> own(GDBusConnection* connection, std::string name);

    BusName(BusName&& other) noexcept = default;
    BusName& operator=(BusName&&) = delete;  // would drop the old name without releasing it
    BusName(const BusName&) = delete;
    BusName& operator=(const BusName&) = delete;
    ~BusName();

    const std::string& name() const { return name_; }

  private:
    BusName(ownership::GObjectPtr<GDBusConnection> connection, std::string name);

    ownership::GObjectPtr<GDBusConnection> connection_;
    std::string name_;
};

}  // namespace platform::gdbus
