/*
 * Tests the window helpers against the testing backend. app_with builds an app that manages the
 * Mini state and opens one window per label. mini copies that state out under its lock, so checks
 * read a snapshot. Each test sets window flags or Mini fields, calls one helper, then checks the
 * calls the backend recorded and the Mini fields.
 */
#include "windows/windows.h"

#include <gtest/gtest.h>

#include "shell/testing/testing_backend.h"

namespace shell = platform::shell;
using shell::testing::TestApp;

namespace {

// Each label should produce a window. A failed create is only reported by the non-fatal check, and
// the app is still returned.
TestApp app_with(std::vector<const char*> labels) {
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    TestApp app = shell::testing::build_test_app(builder);
    for (const char* label : labels) {
        shell::WindowConfig config;
        config.label = label;
        EXPECT_TRUE(app.handle().create_window(config).ok());
    }
    return app;
}

zr::windows::MiniFields mini(const TestApp& app) {
    return app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { return f; });
}

}  // namespace

TEST(ShowMainWindow, RestoresShowsFocusesEvenAfterFailuresThenHidesMini) {
    TestApp app = app_with({"main", "mini"});
    auto* main = app.backend->window("main");
    main->minimized = true;
    main->visible = false;
    // Both calls are made to fail, so the expected call list shows that the helper still goes on
    // to set_focus.
    main->failing = {"unminimize", "show"};
    app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { f.visible = true; });

    zr::windows::show_main_window(app.handle());

    EXPECT_EQ(main->calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(app.backend->window("mini")->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(mini(app).visible);
    EXPECT_TRUE(mini(app).hidden_at.has_value());
}

TEST(HideMiniWindow, RecordsTheInstantOnlyWhenItWasOpen) {
    TestApp app = app_with({"main", "mini"});
    zr::windows::hide_mini_window(app.handle());
    // Mini was never marked visible, so hiding records no instant.
    EXPECT_FALSE(mini(app).hidden_at.has_value());

    app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { f.visible = true; });
    zr::windows::hide_mini_window(app.handle());
    auto first = mini(app).hidden_at;
    ASSERT_TRUE(first.has_value());
    zr::windows::hide_mini_window(app.handle());
    // A second hide while Mini is already hidden leaves the first instant unchanged.
    EXPECT_EQ(mini(app).hidden_at, first);
}

TEST(HideMiniWindow, WithoutTheWindowOnlyTheStateChanges) {
    TestApp app = app_with({"main"});
    app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { f.visible = true; });
    // With no mini window open, show_main_window still clears the visible flag in the state.
    zr::windows::show_main_window(app.handle());
    EXPECT_FALSE(mini(app).visible);
    zr::windows::hide_main_window(app.handle());
    EXPECT_FALSE(app.backend->window("main")->visible);
}
