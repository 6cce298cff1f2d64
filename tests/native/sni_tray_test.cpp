/*
 * Tests the StatusNotifierItem tray by talking to it over a private session bus the way a panel
 * would. Properties and methods are called through the gdbus command-line tool, and the printed
 * answers are parsed back into GVariants. SniTrayTest builds a test app for each case and keeps
 * the tray it made in tray_, whose menu and icon callbacks record into chosen_ and clicks_.
 * FakeWatcher plays the watcher on a second connection, owning and releasing the watcher name so
 * that the tray's registrations and its shown state can be followed. Calls and signals arrive
 * asynchronously, so the tests iterate the main context until the expected record appears.
 */
#include "status_notifier/sni_tray.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "fixtures.h"
#include "gdbus/bus.h"
#include "ownership/ownership.h"
#include "private_bus.h"
#include "shell/image.h"
#include "shell/testing/testing_backend.h"
#include "status_notifier/sni_pixmap.h"

namespace shell = platform::shell;
namespace gdbus = platform::gdbus;
namespace ownership = platform::ownership;
using zr::testing::gdbus_call;
using zr::testing::iterate_until;

namespace {

// A StatusNotifierWatcher on a connection of its own, recording who registers.
class FakeWatcher : private gdbus::ObjectHandler {
  public:
    // The watcher object is exported at construction, but the well-known name is not owned yet, so
    // nothing on the bus finds a watcher until appear().
    explicit FakeWatcher(GDBusConnection* connection)
        : object_(connection, "/StatusNotifierWatcher", *this) {
        EXPECT_TRUE(object_
                        .export_interfaces(R"(<node>
              <interface name="org.kde.StatusNotifierWatcher">
                <method name="RegisterStatusNotifierItem">
                  <arg name="service" type="s" direction="in"/>
                </method>
              </interface></node>)")
                        .ok());
    }
    // appear owns the watcher name on this connection; emplace drops any name held before. vanish
    // releases it, and the later tests expect the tray to take that as the watcher leaving.
    void appear() {
        auto name = gdbus::BusName::own(object_.connection(), "org.kde.StatusNotifierWatcher");
        ASSERT_TRUE(name.ok()) << name.error().message;
        name_.emplace(std::move(name).value());
    }
    void vanish() { name_.reset(); }

    // Every service string passed to RegisterStatusNotifierItem, in arrival order, refused ones
    // included.
    std::vector<std::string> services;
    bool refuse = false;  // answer registrations with an error

  private:
    // The interface's only method. It records the service first, so refused registrations are
    // counted too, then answers with an error or with an empty reply.
    void on_method_call(std::string_view, std::string_view, GVariant* parameters,
                        GDBusMethodInvocation* invocation) override {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        services.emplace_back(service);
        if (refuse) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                  "no room in this notification area");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    // The exported interface declares no properties, so there is nothing to return.
    GVariant* on_get_property(std::string_view, std::string_view, GError**) override {
        return nullptr;
    }

    // object_ is declared before name_, so name_ is destroyed first and the name is released
    // before the exported object goes.
    gdbus::ExportedObject object_;
    std::optional<gdbus::BusName> name_;
};

// Waits until the answers that peer has sent have reached this process's shared connection and
// their callbacks have run: the bus passes messages on in the order it gets them.
void settle_replies(GDBusConnection* peer) {
    // Flushing the peer's connection makes sure its replies have left. Syncing with the bus on the
    // shared connection then guarantees those earlier replies have arrived, and draining the main
    // context runs their callbacks.
    ASSERT_TRUE(g_dbus_connection_flush_sync(peer, nullptr, nullptr));
    auto shared = gdbus::session_bus();
    ASSERT_TRUE(shared.ok());
    zr::testing::sync_with_bus(shared.value().get());
    // Dispatches everything pending without blocking, stopping at the first iteration that finds
    // nothing to do.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The value in gdbus's printed answer, parsed back with its type.
ownership::VariantPtr parse_answer(const zr::testing::CommandResult& answer, const char* type) {
    // These checks are EXPECTs because an ASSERT cannot return a value from this helper. A failed
    // parse returns an empty pointer, which the callers assert on.
    EXPECT_TRUE(answer.ok()) << answer.err;
    ownership::ErrorSlot error;
    // gdbus prints the reply in GVariant text form. Parsing it with the expected type, "(v)" for a
    // property Get, rebuilds the value.
    ownership::VariantPtr value = ownership::adopt_variant(
        g_variant_parse(G_VARIANT_TYPE(type), answer.out.c_str(), nullptr, nullptr, error.out()));
    EXPECT_TRUE(value) << error.message() << " in " << answer.out;
    return value;
}

class SniTrayTest : public ::testing::Test {
  protected:
    // The private bus is set up once for the whole suite, before any case builds an app or a tray.
    static void SetUpTestSuite() { zr::testing::use_private_session_bus(); }

    void SetUp() override {
        shell::AppBuilder builder;
        app_ = shell::testing::build_test_app(builder);
        ASSERT_TRUE(app_.app);
    }

    // Four menu entries with a separator in third place. menu_on_left_click is off, and the
    // Activate test expects a left click to reach on_icon_event.
    shell::TrayConfig config() {
        shell::TrayConfig config;
        config.id = "zentrova";
        auto image = shell::decode_png(zr::testing::read_fixture("tray-32.png"));
        EXPECT_TRUE(image.ok());
        config.icon = image.value();
        config.tooltip = "ZENTROVA Radio";
        config.menu.items = {{"toggle", "Play / Pause"},
                             {"next", "Nächster Sender"},
                             {"", "", true, true},
                             {"quit", "ZENTROVA Radio beenden"}};
        config.menu_on_left_click = false;
        // Both callbacks capture this and append to the fixture's vectors, which the tests then
        // inspect.
        config.on_menu_event = [this](shell::AppHandle&, const std::string& id) {
            chosen_.push_back(id);
        };
        config.on_icon_event = [this](shell::TrayIcon& tray, const shell::TrayIconEvent& event) {
            EXPECT_EQ(tray.id(), "zentrova");
            clicks_.push_back(event);
        };
        return config;
    }

    platform::status_notifier::SniTray& make_tray() { return make_tray(config()); }
    // Stores the tray in tray_ so that get, call and menu can reach it, and the shared_ptr keeps
    // it alive until the fixture is destroyed.
    platform::status_notifier::SniTray& make_tray(shell::TrayConfig with) {
        auto tray = platform::status_notifier::make_sni_tray(std::move(with), app_.handle());
        EXPECT_TRUE(tray.ok()) << (tray.ok() ? "" : tray.error().message);
        tray_ = tray.value();
        // make_sni_tray hands back a TrayIcon; the cast to SniTray gives access to bus_name and
        // is_shown.
        return static_cast<platform::status_notifier::SniTray&>(*tray_);
    }

    // get, call and menu all need make_tray to have run first. They address the tray by its unique
    // bus name and the fixed object paths.
    zr::testing::CommandResult get(const std::string& property) {
        auto& tray = static_cast<platform::status_notifier::SniTray&>(*tray_);
        return gdbus_call(tray.bus_name(), "/StatusNotifierItem",
                          "org.freedesktop.DBus.Properties.Get",
                          {"org.kde.StatusNotifierItem", property});
    }
    zr::testing::CommandResult call(const std::string& method,
                                    const std::vector<std::string>& arguments) {
        auto& tray = static_cast<platform::status_notifier::SniTray&>(*tray_);
        return gdbus_call(tray.bus_name(), "/StatusNotifierItem",
                          std::string("org.kde.StatusNotifierItem.") + method, arguments);
    }
    zr::testing::CommandResult menu(const std::string& method,
                                    const std::vector<std::string>& arguments) {
        auto& tray = static_cast<platform::status_notifier::SniTray&>(*tray_);
        // The menu lives at /MenuBar, the path the Menu property is expected to report.
        return gdbus_call(tray.bus_name(), "/MenuBar", "com.canonical.dbusmenu." + method,
                          arguments);
    }

    shell::testing::TestApp app_;
    std::shared_ptr<shell::TrayIcon> tray_;
    std::vector<std::string> chosen_;
    std::vector<shell::TrayIconEvent> clicks_;
};

// Unwraps a "(v)" answer to its inner value. Strings and object paths come back as they are.
// Anything else is printed as GVariant text without type annotations, so a boolean reads "false".
std::string inner_string(GVariant* answer) {
    ownership::VariantPtr boxed = ownership::adopt_variant(g_variant_get_child_value(answer, 0));
    ownership::VariantPtr inner = ownership::adopt_variant(g_variant_get_variant(boxed.get()));
    if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
        return g_variant_get_string(inner.get(), nullptr);
    }
    return ownership::CharPtr(g_variant_print(inner.get(), FALSE)).get();
}

// The ToolTip value is a struct of icon name, icon pixmaps, title and description, so child 2 is
// the title.
std::string tooltip_title(const zr::testing::CommandResult& answer) {
    auto value = parse_answer(answer, "(v)");
    ownership::VariantPtr boxed =
        ownership::adopt_variant(g_variant_get_child_value(value.get(), 0));
    ownership::VariantPtr tooltip = ownership::adopt_variant(g_variant_get_variant(boxed.get()));
    EXPECT_TRUE(g_variant_is_of_type(tooltip.get(), G_VARIANT_TYPE("(sa(iiay)ss)")));
    ownership::VariantPtr title =
        ownership::adopt_variant(g_variant_get_child_value(tooltip.get(), 2));
    return g_variant_get_string(title.get(), nullptr);
}

}  // namespace

// Each 4-byte RGBA pixel becomes A, R, G, B, so 0x11 0x22 0x33 0x44 turns into 0x44 0x11 0x22
// 0x33. A byte count other than width x height x 4 is an error, here 4 bytes for a 2 x 2 picture.
TEST(SniPixmap, RgbaBecomesArgbInNetworkOrder) {
    shell::Image image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xD0}};
    auto argb = platform::status_notifier::argb32_network_order(image);
    ASSERT_TRUE(argb.ok());
    EXPECT_EQ(argb.value(),
              (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xD0, 0xA0, 0xB0, 0xC0}));
    EXPECT_FALSE(
        platform::status_notifier::argb32_network_order(shell::Image{2, 2, {1, 2, 3, 4}}).ok());
}

// The name must be the item prefix, this process's id, a dash and a decimal number.
TEST_F(SniTrayTest, OwnsAUniqueItemNameAndPublishesItsProperties) {
    auto& tray = make_tray();
    EXPECT_TRUE(std::regex_match(
        tray.bus_name(),
        std::regex("org\\.kde\\.StatusNotifierItem-" + std::to_string(getpid()) + "-[0-9]+")));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Id", "zentrova"},   {"Category", "ApplicationStatus"}, {"Status", "Active"},
        {"Menu", "/MenuBar"}, {"ItemIsMenu", "false"},           {"Title", "zentrova"}};
    for (const auto& [property, value] : expected) {
        auto answer = parse_answer(get(property), "(v)");
        ASSERT_TRUE(answer);
        EXPECT_EQ(inner_string(answer.get()), value) << property;
    }
}

// The 32 x 32 fixture yields exactly one pixmap of 32 * 32 * 4 = 4096 bytes. Its first two pixels
// are compared in ARGB order with fixed bytes.
TEST_F(SniTrayTest, IconPixmapIsTheDecodedPictureInArgb) {
    make_tray();
    auto answer = parse_answer(get("IconPixmap"), "(v)");
    ASSERT_TRUE(answer);
    ownership::VariantPtr boxed =
        ownership::adopt_variant(g_variant_get_child_value(answer.get(), 0));
    ownership::VariantPtr pictures = ownership::adopt_variant(g_variant_get_variant(boxed.get()));
    ASSERT_EQ(g_variant_n_children(pictures.get()), 1U);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pictures.get(), 0, "(ii@ay)", &width, &height, &bytes);
    // With the @ay format, g_variant_get_child hands back a new reference, which owned_bytes
    // releases.
    ownership::VariantPtr owned_bytes(bytes);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    ASSERT_EQ(size, 32U * 32U * 4U);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 8),
              (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xFF, 0x08, 0x00, 0xC0}));
}

// NewToolTip is counted on a second connection. Syncing that connection with the bus makes sure
// the subscription is in place before set_tooltip emits.
TEST_F(SniTrayTest, ToolTipFollowsSetTooltipAndAnnouncesIt) {
    auto& tray = make_tray();
    auto listener = zr::testing::second_connection();
    int announced = 0;
    guint subscription = g_dbus_connection_signal_subscribe(
        listener.get(), tray.bus_name().c_str(), "org.kde.StatusNotifierItem", "NewToolTip",
        "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer count) { ++*static_cast<int*>(count); },
        &announced, nullptr);
    zr::testing::sync_with_bus(listener.get());
    EXPECT_EQ(tooltip_title(get("ToolTip")), "ZENTROVA Radio");

    // A changed tooltip is announced exactly once, and the new title is readable straight away.
    ASSERT_TRUE(tray.set_tooltip("Artist – Title").ok());
    EXPECT_TRUE(iterate_until([&] { return announced == 1; }));
    EXPECT_EQ(tooltip_title(get("ToolTip")), "Artist – Title");

    // nullopt clears the title to an empty string. Invalid UTF-8 is refused, and the cleared title
    // stays as it was.
    ASSERT_TRUE(tray.set_tooltip(std::nullopt).ok());
    EXPECT_EQ(tooltip_title(get("ToolTip")), "");
    EXPECT_FALSE(tray.set_tooltip(std::string("\xff\xfe")).ok());
    EXPECT_EQ(tooltip_title(get("ToolTip")), "");
    g_dbus_connection_signal_unsubscribe(listener.get(), subscription);
}

// Activate becomes a left button release at the given point, with a zero-sized, non-logical
// rectangle. SecondaryActivate becomes a middle click, keeping a negative y. ContextMenu and
// Scroll produce no icon event, so exactly two are recorded.
TEST_F(SniTrayTest, ActivateIsALeftReleaseAtThePointAndOnlyClicksCount) {
    make_tray();
    ASSERT_TRUE(call("Activate", {"1700", "1040"}).ok());
    ASSERT_TRUE(call("SecondaryActivate", {"5", "-7"}).ok());
    ASSERT_TRUE(call("ContextMenu", {"1700", "1040"}).ok());
    ASSERT_TRUE(call("Scroll", {"120", "vertical"}).ok());

    ASSERT_EQ(clicks_.size(), 2U);
    using Event = shell::TrayIconEvent;
    EXPECT_EQ(clicks_[0].kind, Event::Kind::click);
    EXPECT_EQ(clicks_[0].button, Event::Button::left);
    EXPECT_EQ(clicks_[0].state, Event::ButtonState::up);
    EXPECT_EQ(clicks_[0].rect.x, 1700);
    EXPECT_EQ(clicks_[0].rect.y, 1040);
    EXPECT_EQ(clicks_[0].rect.width, 0);
    EXPECT_EQ(clicks_[0].rect.height, 0);
    EXPECT_FALSE(clicks_[0].rect.logical);
    EXPECT_EQ(clicks_[1].button, Event::Button::middle);
    EXPECT_EQ(clicks_[1].rect.y, -7);
}

// Activate takes two integers. Given two strings, the tray must answer InvalidArgs and record no
// click.
TEST_F(SniTrayTest, ArgumentsOfTheWrongTypeAreRefused) {
    make_tray();
    // gdbus checks types itself, so this call goes out through dbus-send.
    auto& tray = static_cast<platform::status_notifier::SniTray&>(*tray_);
    auto answer = zr::testing::run_command({"dbus-send", "--session", "--print-reply",
                                            "--dest=" + tray.bus_name(), "/StatusNotifierItem",
                                            "org.kde.StatusNotifierItem.Activate", "string:left",
                                            "string:top"});
    EXPECT_FALSE(answer.ok());
    EXPECT_NE(answer.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos)
        << answer.err;
    EXPECT_TRUE(clicks_.empty());
}

TEST_F(SniTrayTest, MenuLayoutListsTheItemsAndAClickReportsTheItemId) {
    make_tray();
    ownership::VariantPtr layout;
    ASSERT_TRUE(iterate_until([&] {
        // Asks for the root item (0), all depths (-1) and no property filter, retrying until the
        // call succeeds.
        auto answer = menu("GetLayout", {"0", "-1", "[]"});
        if (answer.ok()) {
            layout = parse_answer(answer, "(u(ia{sv}av))");
        }
        return static_cast<bool>(layout);
    }));
    GVariant* children = nullptr;
    // Only the root's list of children is kept; the revision, root id and root properties are
    // skipped by passing null.
    g_variant_get(layout.get(), "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
    ownership::VariantPtr owned_children(children);
    ASSERT_EQ(g_variant_n_children(children), 4U);

    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Play / Pause", "toggle"},
        {"Nächster Sender", "next"},
        {nullptr, nullptr},
        {"ZENTROVA Radio beenden", "quit"}};
    for (gsize at = 0; at < expected.size(); ++at) {
        ownership::VariantPtr boxed =
            ownership::adopt_variant(g_variant_get_child_value(children, at));
        ownership::VariantPtr child = ownership::adopt_variant(g_variant_get_variant(boxed.get()));
        gint32 id = 0;
        GVariant* properties = nullptr;
        // Each child is a variant wrapping its id, its properties and its own children, which are
        // ignored here.
        g_variant_get(child.get(), "(i@a{sv}av)", &id, &properties, nullptr);
        ownership::VariantPtr owned_properties(properties);
        GVariantDict dict;
        g_variant_dict_init(&dict, properties);
        const gchar* label = nullptr;
        const gchar* type = nullptr;
        // enabled starts as TRUE, so an item without that property counts as enabled.
        gboolean enabled = TRUE;
        g_variant_dict_lookup(&dict, "label", "&s", &label);
        g_variant_dict_lookup(&dict, "type", "&s", &type);
        g_variant_dict_lookup(&dict, "enabled", "b", &enabled);
        // The separator is only checked for its type and is never clicked.
        if (expected[at].first == nullptr) {
            EXPECT_STREQ(type, "separator");
            g_variant_dict_clear(&dict);
            continue;
        }
        EXPECT_STREQ(label, expected[at].first);
        EXPECT_TRUE(enabled);
        g_variant_dict_clear(&dict);

        // A clicked event on the numeric id must reach on_menu_event with the configured string
        // id. chosen_ is cleared after each item so that every entry is checked on its own.
        ASSERT_TRUE(menu("Event", {std::to_string(id), "clicked", "<0>", "0"}).ok());
        EXPECT_TRUE(iterate_until([&] { return chosen_.size() == 1; })) << expected[at].second;
        EXPECT_EQ(chosen_, std::vector<std::string>{expected[at].second});
        chosen_.clear();
    }
}

// The watcher owns its name before the tray exists, so the tray has to register while it is
// starting up.
TEST_F(SniTrayTest, RegistersWithAWatcherAlreadyOnTheBus) {
    auto connection = zr::testing::second_connection();
    FakeWatcher watcher(connection.get());
    watcher.appear();
    auto& tray = make_tray();
    ASSERT_TRUE(iterate_until([&] { return watcher.services.size() == 1; }));
    EXPECT_EQ(watcher.services[0], tray.bus_name());
}

// Each time the watcher name reappears, the tray registers again under the same bus name.
TEST_F(SniTrayTest, RegistersAgainWheneverAWatcherAppears) {
    auto connection = zr::testing::second_connection();
    FakeWatcher watcher(connection.get());
    auto& tray = make_tray();
    // Nobody to register with yet: the tray is up all the same.
    EXPECT_EQ(inner_string(parse_answer(get("Id"), "(v)").get()), "zentrova");
    EXPECT_TRUE(watcher.services.empty());

    watcher.appear();
    ASSERT_TRUE(iterate_until([&] { return watcher.services.size() == 1; }));
    watcher.vanish();
    watcher.appear();
    ASSERT_TRUE(iterate_until([&] { return watcher.services.size() == 2; }));
    EXPECT_EQ(watcher.services, (std::vector<std::string>{tray.bus_name(), tray.bus_name()}));
}

// is_shown is true once a registration is accepted. It is false when the watcher vanishes and
// stays false while the watcher answers registrations with an error.
TEST_F(SniTrayTest, ShownOnlyWhileAWatcherHasAcceptedIt) {
    auto connection = zr::testing::second_connection();
    FakeWatcher watcher(connection.get());
    auto& tray = make_tray();
    EXPECT_FALSE(tray.is_shown()) << "no notification area yet";

    watcher.appear();
    ASSERT_TRUE(iterate_until([&] { return tray.is_shown(); }));
    watcher.vanish();
    ASSERT_TRUE(iterate_until([&] { return !tray.is_shown(); }));

    watcher.refuse = true;
    watcher.appear();
    ASSERT_TRUE(iterate_until([&] { return watcher.services.size() == 2; }));
    // A second recorded service only proves the call arrived; settle_replies waits until the error
    // reply has been handled before is_shown is read.
    settle_replies(connection.get());
    EXPECT_FALSE(tray.is_shown()) << "a refusing watcher shows it";

    // The next watcher that accepts it shows it again.
    watcher.vanish();
    watcher.refuse = false;
    watcher.appear();
    ASSERT_TRUE(iterate_until([&] { return tray.is_shown(); }));
}

// With no reachable session bus, the tray must still be built but not shown. The address is
// replaced only when no private bus has been started in this process.
TEST(SniTrayWithoutBus, IsBuiltButNotShown) {
    if (zr::testing::private_session_bus_started()) {
        GTEST_SKIP() << "this process is already on a session bus";
    }
    // Points the session bus at a socket path that does not exist, so connecting to it fails.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentrova-test-bus", TRUE);
    shell::AppBuilder builder;
    auto app = shell::testing::build_test_app(builder);
    shell::TrayConfig config;
    config.id = "zentrova";
    auto image = shell::decode_png(zr::testing::read_fixture("tray-32.png"));
    ASSERT_TRUE(image.ok());
    config.icon = image.value();
    auto tray = platform::status_notifier::make_sni_tray(std::move(config), app.handle());
    ASSERT_TRUE(tray.ok());
    EXPECT_FALSE(tray.value()->is_shown());
}

// Cutting the pixel bytes to 12 for a 32 x 32 icon makes make_sni_tray fail with a message naming
// the expected size.
TEST_F(SniTrayTest, APictureThatDoesNotFillItsSizeIsRefused) {
    auto bad = config();
    bad.icon.rgba.resize(12);
    auto tray = platform::status_notifier::make_sni_tray(std::move(bad), app_.handle());
    ASSERT_FALSE(tray.ok());
    EXPECT_NE(tray.error().message.find("bytes for 32 x 32 pixels"), std::string::npos);
}
