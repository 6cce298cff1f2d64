/*
 * Tests handle_window_event against a test backend with three windows, main, mini and other, and
 * optionally the tray icon. A close or minimise of the main window becomes hiding only while the
 * tray icon is shown; otherwise closing ends the program with code 0 and minimising is left alone.
 * The mini window hides when it loses focus and records when in the Mini state. A focus it gets
 * while Mini is not visible is undone. Each test inspects the calls each window received, the exit
 * code and the Mini fields.
 */
#include "windows/window_events.h"

#include <gtest/gtest.h>

#include "config/identity.h"
#include "shell/testing/testing_backend.h"
#include "windows/windows.h"

namespace shell = platform::shell;
using shell::WindowEventKind;
using shell::testing::TestApp;

namespace {

// Whether the program has its tray icon, and whether a notification area shows it.
enum class Tray { shown, not_shown, none };

// The tray's shown flag is set after the tray is created, so tests can also change it later
// through the backend's tray.
TestApp rules_app(Tray tray = Tray::shown) {
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    builder.on_window_event(zr::windows::handle_window_event);
    TestApp app = shell::testing::build_test_app(builder);
    for (const char* label : {"main", "mini", "other"}) {
        shell::WindowConfig config;
        config.label = label;
        EXPECT_TRUE(app.handle().create_window(config).ok());
    }
    if (tray != Tray::none) {
        shell::TrayConfig config;
        config.id = std::string(zr::config::tray_id);
        EXPECT_TRUE(app.handle().create_tray(config).ok());
        app.backend->tray(config.id)->shown = tray == Tray::shown;
    }
    return app;
}

void set_visible(TestApp& app, bool visible) {
    // Mini is changed under its lock, which the handler also goes through.
    app.handle().state<zr::windows::Mini>().with_lock([visible](auto& f) { f.visible = visible; });
}

zr::windows::MiniFields fields(TestApp& app) {
    // Returns a copy of the fields taken under the lock.
    return app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { return f; });
}

}  // namespace

// The handler first asks is_minimized and hides only on a true answer; if the question fails, the
// window is left as it is.
TEST(MainWindowRules, MinimisingHidesItAndOtherResizesDoNot) {
    struct Case {
        const char* name;
        bool minimized;
        bool question_fails;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"minimised", true, false, {"is_minimized", "hide"}},
        {"resized while shown", false, false, {"is_minimized"}},
        {"the question fails", true, true, {"is_minimized"}},
    };
    for (const Case& c : cases) {
        TestApp app = rules_app();
        auto* main = app.backend->window("main");
        main->minimized = c.minimized;
        if (c.question_fails) {
            main->failing = {"is_minimized"};
        }
        app.backend->window_event("main", WindowEventKind::resized, {0, 0});
        EXPECT_EQ(main->calls, c.calls) << c.name;
        // Hiding does not clear the minimised flag.
        EXPECT_EQ(main->minimized, c.minimized) << c.name;  // it stays minimised while hidden
    }
}

TEST(MainWindowRules, CloseIsRefusedAndTheWindowHidden) {
    TestApp app = rules_app();
    // true means the close is prevented; the window is hidden instead, and no exit code is set.
    EXPECT_TRUE(app.backend->window_event("main", WindowEventKind::close_requested));
    EXPECT_EQ(app.backend->window("main")->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(app.backend->window("main")->visible);
    EXPECT_FALSE(app.backend->exit_code.has_value());
}

TEST(MainWindowRules, WithoutATrayIconToComeBackThroughClosingEndsTheProgram) {
    for (Tray tray : {Tray::not_shown, Tray::none}) {
        TestApp app = rules_app(tray);
        // Still reported as prevented, but exit code 0 is set and the window receives no call.
        EXPECT_TRUE(app.backend->window_event("main", WindowEventKind::close_requested));
        EXPECT_EQ(app.backend->exit_code, 0);
        EXPECT_TRUE(app.backend->window("main")->calls.empty());
    }
}

TEST(MainWindowRules, WithoutATrayIconToComeBackThroughMinimisingLeavesTheWindowMinimised) {
    for (Tray tray : {Tray::not_shown, Tray::none}) {
        TestApp app = rules_app(tray);
        auto* main = app.backend->window("main");
        main->minimized = true;
        app.backend->window_event("main", WindowEventKind::resized, {0, 0});
        EXPECT_EQ(main->calls, std::vector<std::string>{"is_minimized"});
        EXPECT_TRUE(main->minimized);
        EXPECT_FALSE(app.backend->exit_code.has_value());
    }
}

// The tray's shown flag is read on each event, so changing it between two closes switches the
// outcome.
TEST(MainWindowRules, TheRuleFollowsTheTrayIconAsItComesAndGoes) {
    TestApp app = rules_app(Tray::not_shown);
    auto* tray = app.backend->tray(std::string(zr::config::tray_id));
    tray->shown = true;
    EXPECT_TRUE(app.backend->window_event("main", WindowEventKind::close_requested));
    EXPECT_EQ(app.backend->window("main")->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(app.backend->exit_code.has_value());
    tray->shown = false;
    EXPECT_TRUE(app.backend->window_event("main", WindowEventKind::close_requested));
    EXPECT_EQ(app.backend->exit_code, 0);
}

TEST(MiniWindowRules, LosingTheFocusHidesAndRecordsWhen) {
    TestApp app = rules_app();
    set_visible(app, true);
    app.backend->window_event("mini", WindowEventKind::unfocused);
    EXPECT_EQ(app.backend->window("mini")->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(fields(app).visible);
    // hidden_at is set when losing focus hides the window.
    EXPECT_TRUE(fields(app).hidden_at.has_value());
}

TEST(MiniWindowRules, AFocusWhileNotOpenedIsUndone) {
    TestApp app = rules_app();
    app.backend->window_event("mini", WindowEventKind::focused);
    EXPECT_EQ(app.backend->window("mini")->calls, std::vector<std::string>{"hide"});
    // The window is hidden without touching Mini, so hidden_at stays empty.
    EXPECT_FALSE(fields(app).hidden_at.has_value());  // Mini is not changed

    TestApp open = rules_app();
    set_visible(open, true);
    open.backend->window_event("mini", WindowEventKind::focused);
    EXPECT_TRUE(open.backend->window("mini")->calls.empty());
    EXPECT_TRUE(fields(open).visible);
}

TEST(WindowRules, OtherEventsAndWindowsAreIgnored) {
    // For each pair: the event is not prevented, no window receives a call, and Mini's visible
    // flag stays set.
    const std::vector<std::pair<const char*, WindowEventKind>> ignored = {
        {"main", WindowEventKind::focused},    {"main", WindowEventKind::unfocused},
        {"main", WindowEventKind::moved},      {"main", WindowEventKind::destroyed},
        {"mini", WindowEventKind::resized},    {"mini", WindowEventKind::close_requested},
        {"mini", WindowEventKind::moved},      {"other", WindowEventKind::close_requested},
        {"other", WindowEventKind::unfocused}, {"other", WindowEventKind::resized},
    };
    for (const auto& [label, kind] : ignored) {
        TestApp app = rules_app();
        set_visible(app, true);
        bool prevented = app.backend->window_event(label, kind);
        EXPECT_FALSE(prevented) << label;
        for (const char* window : {"main", "mini", "other"}) {
            EXPECT_TRUE(app.backend->window(window)->calls.empty()) << label << " " << window;
        }
        EXPECT_TRUE(fields(app).visible) << label;
    }
}
