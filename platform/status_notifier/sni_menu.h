#pragma once
// The tray menu exported with libdbusmenu-glib. Items carry their program id, so a click is
// reported by that id.

#include <libdbusmenu-glib/server.h>

#include <functional>
#include <string>
#include <vector>

#include "ownership/ownership.h"
#include "shell/tray.h"

namespace platform::status_notifier {

class SniMenu {
  public:
    using Chosen = std::function<void(const std::string& item_id)>;

    // Exports the items in order at object_path on the session bus; a click calls chosen on the
    // main context current now.
    SniMenu(const std::string& object_path, const shell::Menu& menu, Chosen chosen);
    SniMenu(const SniMenu&) = delete;
    SniMenu& operator=(const SniMenu&) = delete;
    ~SniMenu();

  private:
    static void on_item_activated(DbusmenuMenuitem* item, guint timestamp,
                                  gpointer user_data) noexcept;
    ownership::GObjectPtr<DbusmenuMenuitem> make_item(int position, const shell::MenuItem& entry);

    Chosen chosen_;
    ownership::GObjectPtr<DbusmenuServer> server_;
    std::vector<ownership::SignalConnection> connections_;
};

}  // namespace platform::status_notifier
