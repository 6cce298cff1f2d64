/*
 * Tests the tray icon step against the shell's TestBackend. tray_app builds a TestApp that manages
 * zr::windows::Mini, so the icon's handlers have window state to act on. The tests check the
 * default id and tooltip from the tray builder. They then check that build_tray_icon registers one
 * tray with the decoded picture, the menu and the handlers, and that every failure returns an
 * error and registers nothing. Finally they check that a failing setup step ends the process.
 */
#include "tray/tray_icon.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "shell/image.h"
#include "shell/testing/testing_backend.h"
#include "tray/tray_menu.h"
#include "windows/windows.h"

namespace shell = platform::shell;
using shell::testing::TestApp;

namespace {

// A backend can be passed in already set up, for example with tray_error set, before the app takes
// ownership of it.
TestApp tray_app(std::unique_ptr<shell::testing::TestBackend> backend =
                     std::make_unique<shell::testing::TestBackend>()) {
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    return shell::testing::build_test_app(builder, {}, std::move(backend));
}

}  // namespace

TEST(TrayBuilder, DefaultIdAndTooltip) {
    shell::TrayConfig plain = zr::tray::tray_builder_default_id();
    EXPECT_EQ(plain.id, "zentrova");
    EXPECT_FALSE(plain.tooltip.has_value());
    EXPECT_TRUE(plain.menu.items.empty());
    EXPECT_TRUE(plain.menu_on_left_click);  // the shell's default, changed by the icon step

    shell::TrayConfig with_tooltip = zr::tray::tray_builder_default_tooltip(std::move(plain));
    EXPECT_EQ(with_tooltip.id, "zentrova");
    ASSERT_TRUE(with_tooltip.tooltip.has_value());
    EXPECT_EQ(*with_tooltip.tooltip, "ZENTROVA Radio");
    // 14 is the byte length of the tooltip text, so nothing is appended to it.
    EXPECT_EQ(with_tooltip.tooltip->size(), 14U);
}

TEST(TrayIconStep, BuildsTheIconWithPictureMenuAndHandlers) {
    TestApp app = tray_app();
    ASSERT_TRUE(zr::tray::build_tray_icon(app.handle(), zr::tray::build_tray_menu(),
                                          zr::testing::read_fixture("tray-32.png"))
                    .ok());
    auto* tray = app.backend->tray("zentrova");
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(app.handle().tray_by_id("zentrova").get(), tray);
    EXPECT_EQ(tray->config.icon.width, 32U);
    EXPECT_EQ(tray->config.icon.height, 32U);
    // Four bytes per pixel: 32 × 32 × 4 = 4096.
    EXPECT_EQ(tray->config.icon.rgba.size(), 32U * 32U * 4U);
    EXPECT_FALSE(tray->config.icon_is_template);
    EXPECT_EQ(tray->tooltip, "ZENTROVA Radio");
    EXPECT_FALSE(tray->config.menu_on_left_click);
    EXPECT_EQ(tray->config.menu.items.size(), 6U);

    // The handlers are the program's: a left release opens nothing without "mini", and "quit"
    // ends the application.
    app.backend->tray_icon_event("zentrova", {});
    EXPECT_FALSE(
        app.handle().state<zr::windows::Mini>().with_lock([](auto& f) { return f.visible; }));
    app.backend->tray_menu("zentrova", "quit");
    EXPECT_EQ(app.backend->exit_code, 0);
}

TEST(TrayIconStep, PictureAndBuildFailuresAreErrors) {
    struct Case {
        const char* name;
        std::string picture;
        std::optional<std::string> tray_error;
        std::string message_part;
    };
    // The empty picture stands for a build without a built-in picture and has its own message;
    // tray_error makes the backend refuse the icon, and its text must reach the returned error.
    const std::vector<Case> cases = {
        {"not a PNG", "GIF89a....", std::nullopt, "the tray picture cannot be decoded"},
        {"cut-off PNG", zr::testing::read_fixture("tray-32.png").substr(0, 100), std::nullopt,
         "the tray picture cannot be decoded"},
        {"no picture built in", "", std::nullopt, "not built into this program"},
        {"the shell refuses the icon", zr::testing::read_fixture("tray-32.png"), "no session bus",
         "no session bus"},
    };
    for (const Case& c : cases) {
        auto backend = std::make_unique<shell::testing::TestBackend>();
        backend->tray_error = c.tray_error;
        TestApp app = tray_app(std::move(backend));
        shell::Status status =
            zr::tray::build_tray_icon(app.handle(), zr::tray::build_tray_menu(), c.picture);
        ASSERT_FALSE(status.ok()) << c.name;
        EXPECT_NE(status.error().message.find(c.message_part), std::string::npos)
            << c.name << ": " << status.error().message;
        // A failed build leaves no tray registered under the id.
        EXPECT_EQ(app.handle().tray_by_id("zentrova"), nullptr) << c.name;
    }
}

TEST(TrayIconStepDeathTest, AnUndecodablePictureStopsStartUp) {
    // Runs in a child process: the setup step returns the decoding error, and the app must exit
    // with code 101 and print the message to stderr, which EXPECT_EXIT matches as a regular
    // expression.
    EXPECT_EXIT(
        {
            shell::AppBuilder builder;
            builder.manage<zr::windows::Mini>();
            builder.setup([](shell::AppHandle& app) {
                return zr::tray::build_tray_icon(app, zr::tray::build_tray_menu(), "not a png");
            });
            TestApp app = shell::testing::build_test_app(builder);
            app.app->run([](shell::AppHandle&, shell::RunEvent) {});
        },
        ::testing::ExitedWithCode(101), "the tray picture cannot be decoded");
}

TEST(TrayPicture, TheBuiltInPictureIs32By32WhenPresent) {
    // tray_picture() is empty when the build has no picture, so the size check runs only when one
    // is present.
    if (zr::tray::tray_picture().empty()) {
        GTEST_SKIP() << "this build has no icons/tray.png";
    }
    auto image = shell::decode_png(zr::tray::tray_picture());
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image.value().width, 32U);
    EXPECT_EQ(image.value().height, 32U);
}
