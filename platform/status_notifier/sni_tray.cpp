/*
 * Publishes a tray icon as a StatusNotifierItem on the session bus. make_sni_tray converts the
 * picture, builds the SniTray and, when a session bus exists, calls start. start exports the menu
 * and the item object, owns a bus name for this tray and watches the watcher's name. Each time a
 * watcher appears, the tray asks it to register that name, and registered_ records the answer,
 * which is_shown reads. Host calls arrive through on_method_call and on_get_property, and the
 * tooltip is shared with its setter under tooltip_mutex_.
 */
#include "status_notifier/sni_tray.h"

#include <unistd.h>

#include <atomic>

#include "embedded/status_notifier_item_xml.h"
#include "shell/log.h"
#include "status_notifier/sni_pixmap.h"

namespace platform::status_notifier {
namespace {

constexpr const char* sni_interface = "org.kde.StatusNotifierItem";
constexpr const char* sni_object_path = "/StatusNotifierItem";
constexpr const char* sni_menu_path = "/MenuBar";
constexpr const char* sni_watcher_name = "org.kde.StatusNotifierWatcher";

// The process id plus a counter keeps each tray's name distinct: the second tray of process 4242
// owns "org.kde.StatusNotifierItem-4242-2".
std::string next_bus_name() {
    static std::atomic<int> counter{0};
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
}

GVariant* empty_pixmap() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

shell::Result<std::shared_ptr<shell::TrayIcon>> make_sni_tray(shell::TrayConfig config,
                                                              shell::AppHandle app) {
    // A picture whose bytes do not fill its size fails here, before anything is exported.
    auto argb = argb32_network_order(config.icon);
    if (!argb) {
        return argb.error();
    }
    auto tray =
        std::make_shared<SniTray>(std::move(config), std::move(app), std::move(argb).value());
    auto bus = gdbus::session_bus();
    if (!bus) {
        // Without a session bus there is no notification area to show the icon in; the program
        // runs on without one, and the icon keeps its tooltip for nobody.
        shell::log_line("[tray] unavailable: " + bus.error().message);
        // The tray is returned unstarted: object_ stays null, so is_shown answers false and
        // set_tooltip sends no signal.
        return std::shared_ptr<shell::TrayIcon>(std::move(tray));
    }
    // On failure the only shared_ptr to the tray is dropped, and the tray with it.
    if (shell::Status started = tray->start(bus.value().get()); !started) {
        return started.error();
    }
    return std::shared_ptr<shell::TrayIcon>(std::move(tray));
}

SniTray::SniTray(shell::TrayConfig config, shell::AppHandle app, std::vector<std::uint8_t> argb)
    : shell::TrayIcon(config.id),
      config_(std::move(config)),
      app_(std::move(app)),
      title_(app_.context().package.name.empty() ? config_.id : app_.context().package.name),
      bus_name_(next_bus_name()),
      argb_(std::move(argb)),
      tooltip_(config_.tooltip) {}

// Cancels any pending registration call, so on_registered never reaches a destroyed tray.
SniTray::~SniTray() {
    forget_watcher();
}

shell::Status SniTray::start(GDBusConnection* connection) {
    // The menu is exported before the item object, whose Menu property names the menu's path.
    menu_ = std::make_unique<SniMenu>(sni_menu_path, config_.menu, [this](const std::string& id) {
        if (config_.on_menu_event) {
            config_.on_menu_event(app_, id);
        }
    });
    gdbus::ObjectHandler& handler = *this;
    object_ = std::make_unique<gdbus::ExportedObject>(connection, sni_object_path, handler);
    if (shell::Status exported =
            object_->export_interfaces(zr::embedded::status_notifier_item_xml());
        !exported) {
        return exported;
    }
    // The name is owned before the watch starts, because registration hands the watcher this name.
    auto name = gdbus::BusName::own(connection, bus_name_);
    if (!name) {
        return name.error();
    }
    name_.emplace(std::move(name).value());
    watch_ = std::make_unique<gdbus::NameWatch>(
        connection, sni_watcher_name,
        [this](const std::string& watcher) { register_with_watcher(watcher); },
        [this] { forget_watcher(); });
    return {};
}

void SniTray::register_with_watcher(const std::string& watcher) {
    // Cancels any earlier call first, so only the latest watcher's answer sets registered_.
    forget_watcher();
    registration_ = ownership::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_dbus_connection_call(object_->connection(), watcher.c_str(), "/StatusNotifierWatcher",
                           sni_watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, registration_.get(), &SniTray::on_registered, this);
}

void SniTray::forget_watcher() {
    if (registration_) {
        g_cancellable_cancel(registration_.get());
        registration_.reset();
    }
    // Losing the watcher makes is_shown answer false until a new registration succeeds.
    registered_ = false;
}

void SniTray::on_registered(GObject* connection, GAsyncResult* result,
                            gpointer user_data) noexcept {
    ownership::ErrorSlot error;
    // A null reply, when the watcher answered with an error, leaves registered_ false below.
    ownership::VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, error.out()));
    // Cancelled: the tray or that watcher is gone, so user_data must not be touched.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return;
    }
    // A watcher that refuses shows no icon.
    static_cast<SniTray*>(user_data)->registered_ = static_cast<bool>(reply);
}

bool SniTray::is_shown_impl() const {
    // All three must hold: a watcher accepted the name, the object was exported, and the
    // connection is still open.
    return registered_ && object_ && !g_dbus_connection_is_closed(object_->connection());
}

shell::Status SniTray::set_tooltip_impl(std::optional<std::string> text) {
    // The text goes into a D-Bus string, which must be valid UTF-8. nullopt passes the check and
    // clears the tooltip.
    if (text && !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
        return shell::make_error("the tooltip is not valid UTF-8");
    }
    {
        // tooltip_variant reads tooltip_ under the same mutex.
        std::lock_guard lock(tooltip_mutex_);
        tooltip_ = std::move(text);
    }
    if (object_) {
        // Hosts re-read the ToolTip property on this signal; without an exported object there is
        // no signal to send.
        object_->emit_signal(sni_interface, "NewToolTip", nullptr);
    }
    return {};
}

void SniTray::on_method_call(std::string_view, std::string_view method, GVariant* parameters,
                             GDBusMethodInvocation* invocation) {
    // Scroll is acknowledged and otherwise ignored.
    if (method == "Scroll") {
        if (gdbus::check_arguments(invocation, parameters, "(is)")) {
            gdbus::reply_empty(invocation);
        }
        return;
    }
    if (!gdbus::check_arguments(invocation, parameters, "(ii)")) {
        return;
    }
    // The reply goes out before the click handler runs. Any other method whose arguments are (ii)
    // is also answered and otherwise ignored.
    gdbus::reply_empty(invocation);
    if (method == "Activate") {
        click(shell::TrayIconEvent::Button::left, parameters);
    } else if (method == "SecondaryActivate") {
        click(shell::TrayIconEvent::Button::middle, parameters);
    }
    // ContextMenu: the host shows the exported menu itself.
}

void SniTray::click(shell::TrayIconEvent::Button button, GVariant* parameters) {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    shell::TrayIconEvent event;
    event.kind = shell::TrayIconEvent::Kind::click;
    event.button = button;
    event.state = shell::TrayIconEvent::ButtonState::up;
    // A zero-size rectangle at the click point the host reported.
    event.rect = shell::ScreenRect{static_cast<double>(x), static_cast<double>(y), 0, 0, false};
    if (config_.on_icon_event) {
        config_.on_icon_event(*this, event);
    }
}

GVariant* SniTray::tooltip_variant() {
    std::lock_guard lock(tooltip_mutex_);
    // The tooltip text fills the third field; the icon name, pixmap and description stay empty,
    // and nullopt gives an empty text.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmap(), tooltip_.value_or("").c_str(), "");
}

GVariant* SniTray::on_get_property(std::string_view, std::string_view property, GError** error) {
    if (property == "Category") {
        return g_variant_new_string("ApplicationStatus");
    }
    if (property == "Id") {
        return g_variant_new_string(config_.id.c_str());
    }
    if (property == "Title") {
        return g_variant_new_string(title_.c_str());
    }
    if (property == "Status") {
        return g_variant_new_string("Active");
    }
    if (property == "WindowId") {
        return g_variant_new_int32(0);
    }
    if (property == "Menu") {
        return g_variant_new_object_path(sni_menu_path);
    }
    if (property == "ItemIsMenu") {
        return g_variant_new_boolean(config_.menu_on_left_click ? TRUE : FALSE);
    }
    if (property == "IconPixmap") {
        // Built anew on each read from the argb_ bytes converted at creation.
        return icon_pixmap_variant(config_.icon, argb_);
    }
    if (property == "ToolTip") {
        return tooltip_variant();
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
        return empty_pixmap();
    }
    if (property == "IconThemePath" || property == "IconName" || property == "OverlayIconName" ||
        property == "AttentionIconName" || property == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    // Any other property name goes to gdbus::unknown_property together with the error slot.
    return gdbus::unknown_property(property, error);
}

}  // namespace platform::status_notifier
