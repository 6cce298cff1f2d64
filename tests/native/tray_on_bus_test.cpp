// The program's tray steps on the real StatusNotifierItem: a desktop's clicks through D-Bus
// reach the window rules and the menu dispatch. Windows are the testing backend's.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "private_bus.h"
#include "shell/testing/testing_backend.h"
#include "status_notifier/sni_tray.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"
#include "windows/mini_window.h"
#include "windows/windows.h"

namespace shell = platform::shell;
using shell::testing::TestBackend;

namespace {

// The testing backend with the StatusNotifierItem as its tray.
class SniBackend final : public shell::Backend {
  public:
    explicit SniBackend(TestBackend& inner) : inner_(inner) {}

    shell::Status initialize(shell::AppCore& core) override {
        core_ = &core;
        return inner_.initialize(core);
    }
    int run(shell::AppCore& core) override { return inner_.run(core); }
    void request_exit(int code) override { inner_.request_exit(code); }
    void restart() override { inner_.restart(); }
    void dispatch(std::function<void()> fn) override { inner_.dispatch(std::move(fn)); }
    shell::Result<std::shared_ptr<shell::Window>> create_window(
        const shell::WindowConfig& config) override {
        return inner_.create_window(config);
    }
    shell::Result<std::shared_ptr<shell::TrayIcon>> create_tray(shell::TrayConfig config) override {
        return platform::status_notifier::make_sni_tray(std::move(config), core_->handle());
    }
    std::optional<shell::MonitorRect> monitor_from_point(std::int32_t x, std::int32_t y) override {
        return inner_.monitor_from_point(x, y);
    }
    void release_facilities() override { inner_.release_facilities(); }
    std::vector<std::string> start_arguments() override { return inner_.start_arguments(); }

  private:
    TestBackend& inner_;
    shell::AppCore* core_ = nullptr;
};

// One application per process: the shell keeps its tray icon, and so its bus object, for the
// life of the application, which here is the process.
struct TrayOnBus {
    TestBackend recorder;
    std::optional<shell::App> app;
    std::string bus_name;
    std::vector<shell::Json> actions;

    TrayOnBus() {
        recorder.monitor = shell::MonitorRect{0, 0, 1920, 1080};
        shell::AppBuilder builder;
        builder.manage<zr::windows::Mini>();
        auto built = builder.build({}, std::make_unique<SniBackend>(recorder));
        EXPECT_TRUE(built.ok());
        app.emplace(std::move(built).value());
        shell::AppHandle handle = app->handle();
        shell::WindowConfig main;
        main.label = "main";
        EXPECT_TRUE(handle.create_window(main).ok());
        EXPECT_TRUE(zr::windows::create_mini_window(handle).ok());
        EXPECT_TRUE(zr::tray::build_tray_icon(handle, zr::tray::build_tray_menu(),
                                              zr::testing::read_fixture("tray-32.png"))
                        .ok());
        bus_name = static_cast<platform::status_notifier::SniTray&>(*handle.tray_by_id("zentrova"))
                       .bus_name();
        handle.listen("media-action",
                      [this](const shell::Json& payload) { actions.push_back(payload); });
    }

    // Clicks the menu item with the label, as a host does after GetLayout. The menu is
    // exported once its bus connection comes in, a few main-loop turns after the icon.
    void choose(const std::string& label) {
        zr::testing::CommandResult layout;
        ASSERT_TRUE(zr::testing::iterate_until([&] {
            layout = zr::testing::gdbus_call(bus_name, "/MenuBar",
                                             "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
            return layout.ok();
        })) << layout.err;
        auto at = layout.out.find("'label': <'" + label + "'>");
        ASSERT_NE(at, std::string::npos) << layout.out;
        auto open = layout.out.rfind("<(", at);
        std::string id = layout.out.substr(open + 2, layout.out.find(',', open) - open - 2);
        ASSERT_TRUE(zr::testing::gdbus_call(bus_name, "/MenuBar", "com.canonical.dbusmenu.Event",
                                            {id, "clicked", "<0>", "0"})
                        .ok());
    }
};

TrayOnBus& tray_on_bus() {
    zr::testing::use_private_session_bus();
    static TrayOnBus shared;
    return shared;
}

}  // namespace

TEST(TrayOnBus, ActivateOpensTheMiniWindowNextToTheClick) {
    TrayOnBus& bus = tray_on_bus();
    auto* mini = bus.recorder.window("mini");
    mini->calls.clear();
    ASSERT_TRUE(zr::testing::gdbus_call(bus.bus_name, "/StatusNotifierItem",
                                        "org.kde.StatusNotifierItem.Activate", {"1700", "1040"})
                    .ok());
    EXPECT_EQ(mini->calls, (std::vector<std::string>{"set_position", "show", "set_focus"}));
    ASSERT_TRUE(mini->position.has_value());
    // The click point is the icon's rectangle: centred on x, above y in the lower half.
    EXPECT_EQ(mini->position->x, 1530);
    EXPECT_EQ(mini->position->y, 910);
}

TEST(TrayOnBus, MenuItemsReachTheDispatch) {
    TrayOnBus& bus = tray_on_bus();
    bus.actions.clear();
    bus.choose("Nächster Sender");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(zr::testing::iterate_until([&] {
        bus.recorder.run_pending();
        return !bus.actions.empty();
    }));
    EXPECT_EQ(bus.actions, std::vector<shell::Json>{"next"});

    bus.choose("ZENTROVA Radio beenden");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(zr::testing::iterate_until([&] { return bus.recorder.exit_code.has_value(); }));
    EXPECT_EQ(bus.recorder.exit_code, 0);
}
