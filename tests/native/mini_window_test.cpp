/*
 * Tests the mini window: its creation config, its creation step, the 300 ms reopen guard and the
 * tray click that toggles it. A left release on the tray icon places the window by the icon on the
 * monitor, then shows and focuses it. A second click or a loss of focus hides it and records
 * hidden_at in the Mini state. A click within 300 ms of that hiding is ignored, so the press that
 * took the focus does not reopen it. MiniApp builds the windows, rules and tray and exposes the
 * Mini fields.
 */
#include "windows/mini_window.h"

#include <gtest/gtest.h>

#include "shell/testing/testing_backend.h"
#include "windows/window_events.h"
#include "windows/windows.h"

namespace shell = platform::shell;
using shell::testing::TestApp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Only the rect is set, so the event keeps TrayIconEvent's default kind, button and state; the
// click tests rely on these counting as a left release.
shell::TrayIconEvent left_release_at(double x, double y, double width = 24, double height = 40) {
    shell::TrayIconEvent event;
    event.rect = {x, y, width, height, false};
    return event;
}

// "main" and "mini" as the setup step makes them, a tray icon, the window rules installed and
// a 1920 x 1080 monitor at the origin.
struct MiniApp {
    TestApp app;
    shell::testing::TestWindow* mini = nullptr;

    MiniApp() {
        shell::AppBuilder builder;
        builder.manage<zr::windows::Mini>();
        builder.on_window_event(zr::windows::handle_window_event);
        app = shell::testing::build_test_app(builder);
        // Placement is clamped to this monitor, so positions below depend on 1920 x 1080 at the
        // origin.
        app.backend->monitor = shell::MonitorRect{0, 0, 1920, 1080};
        shell::WindowConfig main;
        main.label = "main";
        EXPECT_TRUE(app.handle().create_window(main).ok());
        EXPECT_TRUE(zr::windows::create_mini_window(app.handle()).ok());
        shell::TrayConfig tray;
        tray.id = "zentrova";
        tray.on_icon_event = zr::windows::handle_tray_icon_click;
        EXPECT_TRUE(app.handle().create_tray(std::move(tray)).ok());
        mini = app.backend->window("mini");
    }
    void click(const shell::TrayIconEvent& event = left_release_at(1700, 1040)) {
        app.backend->tray_icon_event("zentrova", event);
    }
    // Returns a copy taken under the lock, so checks don't hold it.
    zr::windows::MiniFields fields() {
        return app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { return f; });
    }
    void age_hidden_at(Clock::duration by) {
        // Moving hidden_at back acts as time passing; it requires hidden_at to be set.
        app.handle().state<zr::windows::Mini>().with_lock([by](auto& f) { *f.hidden_at -= by; });
    }
};

}  // namespace

TEST(MiniWindow, CreationValues) {
    shell::WindowConfig config = zr::windows::mini_window_config();
    EXPECT_EQ(config.label, "mini");
    EXPECT_EQ(config.page, "mini.html");
    EXPECT_EQ(config.title, "ZENTROVA Radio");
    EXPECT_EQ(config.inner_size.width, 340);
    EXPECT_EQ(config.inner_size.height, 124);
    EXPECT_FALSE(config.min_inner_size.has_value());
    EXPECT_FALSE(config.resizable);
    EXPECT_FALSE(config.visible);
    EXPECT_FALSE(config.decorations);
    EXPECT_TRUE(config.always_on_top);
    EXPECT_FALSE(config.focused);
    EXPECT_TRUE(config.skip_taskbar);
    EXPECT_TRUE(config.accept_first_mouse);
    ASSERT_TRUE(config.background.has_value());
    EXPECT_EQ(config.background->r, 0x1C);
    EXPECT_EQ(config.background->g, 0x16);
    EXPECT_EQ(config.background->b, 0x17);
    EXPECT_EQ(config.background->a, 0xFF);
    EXPECT_FALSE(config.initialization_script.has_value());
}

TEST(MiniWindow, CreationStepCreatesItHiddenOrReturnsTheError) {
    MiniApp made;
    ASSERT_NE(made.mini, nullptr);
    EXPECT_FALSE(made.mini->visible);
    EXPECT_TRUE(made.mini->calls.empty());

    shell::AppBuilder builder;
    auto backend = std::make_unique<shell::testing::TestBackend>();
    // Creating "mini" on this backend fails with the given message, which the step returns
    // unchanged.
    backend->window_errors["mini"] = "no web view";
    TestApp failing = shell::testing::build_test_app(builder, {}, std::move(backend));
    shell::Status status = zr::windows::create_mini_window(failing.handle());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "no web view");
}

TEST(ReopenGuard, ThreeHundredMillisecondsAfterHiding) {
    const Clock::time_point hidden = Clock::now();
    // Never hidden never blocks. Blocking lasts through 300 ms minus 1 ns and ends at exactly 300
    // ms, and a now earlier than hidden_at counts as no time passed.
    const std::vector<std::tuple<std::optional<Clock::time_point>, Clock::time_point, bool>> cases =
        {
            {std::nullopt, hidden, false},
            {hidden, hidden, true},
            {hidden, hidden + milliseconds(299), true},
            {hidden, hidden + milliseconds(300) - std::chrono::nanoseconds(1), true},
            {hidden, hidden + milliseconds(300), false},
            {hidden, hidden + std::chrono::seconds(5), false},
            {hidden, hidden - std::chrono::seconds(5), true},  // clock earlier: no time passed
        };
    for (const auto& [hidden_at, now, blocked] : cases) {
        EXPECT_EQ(zr::windows::reopen_blocked(hidden_at, now), blocked)
            << (now - hidden).count() << " ns";
    }
}

TEST(TrayClick, OpensAtThePlacedPositionThenShowsAndFocuses) {
    MiniApp made;
    made.click();
    EXPECT_EQ(made.mini->calls, (std::vector<std::string>{"set_position", "show", "set_focus"}));
    ASSERT_TRUE(made.mini->position.has_value());
    // The numbers fit centring on the icon and opening above it: icon centre 1712 minus half of
    // 340 is 1542, and 1040 minus 124 minus a 6 margin is 910.
    EXPECT_EQ(made.mini->position->x, 1542);
    EXPECT_EQ(made.mini->position->y, 910);
    EXPECT_TRUE(made.mini->visible);
    EXPECT_TRUE(made.fields().visible);
    EXPECT_FALSE(made.fields().hidden_at.has_value());
}

TEST(TrayClick, TheClickThatTakesTheFocusClosesTheMiniWindow) {
    MiniApp made;
    made.click();
    made.mini->calls.clear();

    // Pressing on the tray icon takes the focus from the mini window first ...
    made.app.backend->window_event("mini", shell::WindowEventKind::unfocused);
    EXPECT_FALSE(made.mini->visible);
    ASSERT_TRUE(made.fields().hidden_at.has_value());
    auto hidden_at = made.fields().hidden_at;
    // ... and the release arrives within 300 ms: it stays hidden.
    made.click();
    EXPECT_FALSE(made.mini->visible);
    // The blocked click still calls hide again but leaves hidden_at unchanged, so the guard is not
    // extended.
    EXPECT_EQ(made.mini->calls, (std::vector<std::string>{"hide", "hide"}));
    EXPECT_FALSE(made.fields().visible);
    EXPECT_EQ(made.fields().hidden_at, hidden_at);

    // A click 300 ms after the hiding opens it again.
    made.age_hidden_at(milliseconds(300));
    made.mini->calls.clear();
    made.click(left_release_at(1890, 0));
    EXPECT_EQ(made.mini->calls, (std::vector<std::string>{"set_position", "show", "set_focus"}));
    // Centring at 1902 would overrun the edge, so x clamps to 1920 - 6 - 340 = 1574. An icon at
    // the top puts the window below it: 40 + 6 = 46.
    EXPECT_EQ(made.mini->position->x, 1574);
    EXPECT_EQ(made.mini->position->y, 46);
    EXPECT_TRUE(made.fields().visible);
}

TEST(TrayClick, ASecondClickWhileOpenHidesIt) {
    MiniApp made;
    made.click();
    made.mini->calls.clear();
    made.click();
    EXPECT_EQ(made.mini->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(made.fields().visible);
    EXPECT_TRUE(made.fields().hidden_at.has_value());
}

TEST(TrayClick, OnlyALeftReleaseCounts) {
    using E = shell::TrayIconEvent;
    // Presses, right and middle releases, double clicks and pointer moves are all ignored.
    const std::vector<std::tuple<E::Kind, E::Button, E::ButtonState>> ignored = {
        {E::Kind::click, E::Button::left, E::ButtonState::down},
        {E::Kind::click, E::Button::right, E::ButtonState::up},
        {E::Kind::click, E::Button::middle, E::ButtonState::up},
        {E::Kind::double_click, E::Button::left, E::ButtonState::up},
        {E::Kind::enter, E::Button::left, E::ButtonState::up},
        {E::Kind::move, E::Button::left, E::ButtonState::up},
        {E::Kind::leave, E::Button::left, E::ButtonState::up},
    };
    for (const auto& [kind, button, state] : ignored) {
        MiniApp made;
        E event = left_release_at(1700, 1040);
        event.kind = kind;
        event.button = button;
        event.state = state;
        made.click(event);
        EXPECT_TRUE(made.mini->calls.empty());
        EXPECT_FALSE(made.fields().visible);
        EXPECT_FALSE(made.fields().hidden_at.has_value());
    }
}

TEST(TrayClick, UnreadableWindowFactsFallBackAndFailedStepsDoNotStopTheRest) {
    MiniApp made;
    made.mini->scale = 2.0;
    made.mini->outer.reset();  // 340 x 124 at scale 2: 680 x 248, margin 12
    // Failing set_position and show still let every step run and the window count as visible.
    made.mini->failing = {"set_position", "show"};
    made.click();
    EXPECT_EQ(made.mini->calls, (std::vector<std::string>{"set_position", "show", "set_focus"}));
    EXPECT_TRUE(made.fields().visible);

    MiniApp placed;
    placed.mini->scale = 2.0;
    placed.mini->outer.reset();
    placed.click();
    // Without an outer size the inner size is scaled: 680 wide clamps x to 1920 - 12 - 680 = 1228,
    // and y = 1040 - 12 - 248 = 780.
    EXPECT_EQ(placed.mini->position->x, 1228);
    EXPECT_EQ(placed.mini->position->y, 780);
}

TEST(TrayClick, WithoutTheMiniWindowNothingHappens) {
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    TestApp app = shell::testing::build_test_app(builder);
    shell::TrayConfig tray;
    tray.id = "zentrova";
    tray.on_icon_event = zr::windows::handle_tray_icon_click;
    ASSERT_TRUE(app.handle().create_tray(std::move(tray)).ok());
    // With no "mini" window the click changes nothing and visible stays false.
    app.backend->tray_icon_event("zentrova", left_release_at(1700, 1040));
    EXPECT_FALSE(
        app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { return f.visible; }));
}
