/*
 * Checks the tray menu's entries and what choosing each id does, against a testing backend with a
 * visible "main" window and a hidden "mini" window. Each case builds a fresh application with
 * `menu_app`, so no recorded calls, scripts or exit codes carry over between ids. `choose` sends
 * the id through `zr::tray::handle_tray_menu_event` and then runs the backend's pending work, so
 * the assertions see its effects. Native listeners of "media-action" are recorded in
 * `MenuApp::actions` next to each window's recorded calls and scripts.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include "shell/testing/testing_backend.h"
#include "windows/windows.h"

namespace shell = platform::shell;
using shell::testing::TestApp;

namespace {

// Holds the application together with the payloads its listener received, so one object carries
// everything a case asserts on.
struct MenuApp {
    TestApp app;
    std::vector<shell::Json> actions;  // what native listeners of "media-action" received
};

// Returned behind a `unique_ptr` because the listener keeps a raw pointer to the `MenuApp`, and
// the heap object keeps its address when the pointer is moved out.
std::unique_ptr<MenuApp> menu_app() {
    auto made = std::make_unique<MenuApp>();
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    made->app = shell::testing::build_test_app(builder);
    for (const char* label : {"main", "mini"}) {
        shell::WindowConfig config;
        config.label = label;
        // Only "main" starts visible, which lets the "open" case see "mini" being hidden.
        config.visible = std::string(label) == "main";
        EXPECT_TRUE(made->app.handle().create_window(config).ok());
    }
    made->app.handle().listen("media-action", [raw = made.get()](const shell::Json& payload) {
        raw->actions.push_back(payload);
    });
    return made;
}

void choose(MenuApp& menu, const std::string& id) {
    shell::AppHandle app = menu.app.handle();
    // A non-const handle is copied out because the dispatch takes an `AppHandle&`.
    zr::tray::handle_tray_menu_event(app, id);
    // Without this, work the event queued on the backend would not have run yet, and the scripts,
    // calls and exit code would still look untouched.
    menu.app.backend->run_pending();
}

}  // namespace

TEST(TrayMenu, SixEntriesInOrderAllEnabled) {
    shell::Menu menu = zr::tray::build_tray_menu();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"toggle", "Play / Pause"},        {"next", "Nächster Sender"},
        {"previous", "Vorheriger Sender"}, {"", ""},
        {"open", "Fenster öffnen"},        {"quit", "ZENTROVA Radio beenden"}};
    ASSERT_EQ(menu.items.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(menu.items[at].id, expected[at].first);
        EXPECT_EQ(menu.items[at].text, expected[at].second);
        // Index 3 is the only separator, and it has an empty id and text; every entry, the
        // separator included, must be enabled.
        EXPECT_EQ(menu.items[at].separator, at == 3);
        EXPECT_TRUE(menu.items[at].enabled);
    }
}

TEST(TrayMenu, PlaybackItemsEmitTheirIdToEveryTarget) {
    // One fresh application per id, so each window must hold exactly the one script of that id and
    // not the scripts of earlier ids.
    for (const std::string id : {"toggle", "next", "previous"}) {
        auto menu = menu_app();
        choose(*menu, id);
        EXPECT_EQ(menu->actions, std::vector<shell::Json>{id}) << id;
        // The expected script comes from `shell::event_dispatch_script` itself, so the comparison
        // does not depend on the script's exact text.
        std::string script = shell::event_dispatch_script("media-action", shell::Json(id));
        for (const char* label : {"main", "mini"}) {
            EXPECT_EQ(menu->app.backend->window(label)->scripts, std::vector<std::string>{script})
                << id << " in " << label;
        }
        EXPECT_FALSE(menu->app.backend->exit_code.has_value());
    }
}

TEST(TrayMenu, OpenShowsTheMainWindowWithoutALine) {
    auto menu = menu_app();
    auto* main = menu->app.backend->window("main");
    // Main starts minimized and hidden so that both unminimize and show have something to undo.
    main->minimized = true;
    main->visible = false;
    ::testing::internal::CaptureStderr();
    choose(*menu, "open");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The order matters: unminimize, then show, then set_focus.
    EXPECT_EQ(main->calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    // "mini" gets only a hide, and no media action is sent.
    EXPECT_EQ(menu->app.backend->window("mini")->calls, std::vector<std::string>{"hide"});
    EXPECT_TRUE(menu->actions.empty());
}

TEST(TrayMenu, QuitEndsWithCodeZero) {
    auto menu = menu_app();
    choose(*menu, "quit");
    EXPECT_EQ(menu->app.backend->exit_code, 0);
    EXPECT_TRUE(menu->actions.empty());
}

TEST(TrayMenu, OtherIdsDoNothing) {
    // Matching is exact: a different case, a trailing space, the empty id, the separator's name
    // and playback synonyms are all ignored.
    for (const std::string id : {"", "Toggle", "play", "pause", "stop", "separator", "open "}) {
        auto menu = menu_app();
        choose(*menu, id);
        EXPECT_TRUE(menu->actions.empty()) << id;
        EXPECT_FALSE(menu->app.backend->exit_code.has_value()) << id;
        for (const char* label : {"main", "mini"}) {
            // Neither window is touched: no calls and no dispatched scripts.
            EXPECT_TRUE(menu->app.backend->window(label)->calls.empty()) << id;
            EXPECT_TRUE(menu->app.backend->window(label)->scripts.empty()) << id;
        }
    }
}
