#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu exported through
// libdbusmenu-glib. The host's left click (Activate) reaches the icon-event handler as a left
// release at the click point; the host shows the menu on the right button itself.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdbus/bus.h"
#include "gdbus/exported_object.h"
#include "gdbus/name_watch.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "status_notifier/sni_menu.h"

namespace platform::status_notifier {

// Builds the icon on the session bus; registered with every StatusNotifierWatcher that appears.
// Without a session bus the icon is built unexported, after one line on standard error. The
// icon counts as shown while the watcher that owns the name has accepted it and the bus is
// there.
shell::Result<std::shared_ptr<shell::TrayIcon>> make_sni_tray(shell::TrayConfig config,
                                                              shell::AppHandle app);

class SniTray final : public shell::TrayIcon, private gdbus::ObjectHandler {
  public:
    SniTray(shell::TrayConfig config, shell::AppHandle app, std::vector<std::uint8_t> argb);
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;
    ~SniTray() override;

    // Exports menu and item, owns the item's unique name, then follows the watcher.
    shell::Status start(GDBusConnection* connection);
    const std::string& bus_name() const { return bus_name_; }

  protected:
    shell::Status set_tooltip_impl(std::optional<std::string> text) override;
    bool is_shown_impl() const override;
    shell::AppHandle& app_impl() override { return app_; }

  private:
    void on_method_call(std::string_view interface, std::string_view method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) override;
    GVariant* on_get_property(std::string_view interface, std::string_view property,
                              GError** error) override;
    void click(shell::TrayIconEvent::Button button, GVariant* parameters);
    void register_with_watcher(const std::string& watcher);
    // The watcher went, or a new one came: what the old one accepted no longer counts.
    void forget_watcher();
    static void on_registered(GObject* connection, GAsyncResult* result,
                              gpointer user_data) noexcept;
    GVariant* tooltip_variant();

    shell::TrayConfig config_;
    shell::AppHandle app_;
    std::string title_;
    std::string bus_name_;
    std::vector<std::uint8_t> argb_;
    std::mutex tooltip_mutex_;
    std::optional<std::string> tooltip_;
    // The registration in flight or done with the current watcher; cancelled when it goes.
    ownership::GObjectPtr<GCancellable> registration_;
    std::atomic<bool> registered_{false};

    // Torn down in reverse: the watch first, the menu last.
    std::unique_ptr<SniMenu> menu_;
    std::unique_ptr<gdbus::ExportedObject> object_;
    std::optional<gdbus::BusName> name_;
    std::unique_ptr<gdbus::NameWatch> watch_;
};

}  // namespace platform::status_notifier
