/*
 * Tests setup_media_controls. It asks a factory for media controls bound to window "main",
 * attaches a button handler and stores the controls in the Media state. Buttons with an action
 * name become "media-action" events; the rest are dropped. A failure to create or attach prints
 * one "[media]" line, leaves Media managed but empty, and start-up goes on. FakeControls, made by
 * fake_factory, keeps the attached handler and flags its own destruction. The last test uses real
 * controls on a private session bus, driven by playerctl.
 */
#include <gtest/gtest.h>

#include <thread>

#include "media/controls.h"
#include "private_bus.h"
#include "shell/testing/testing_backend.h"
#include "state/media.h"
#include "windows/mini_window.h"
#include "windows/windows.h"

namespace shell = platform::shell;
namespace mc = platform::media_controls;
using shell::testing::TestApp;

namespace {

// Controls that record what the step does with them.
class FakeControls final : public mc::MediaControls {
  public:
    // A set attach_error makes attach fail with that message. released must outlive the controls,
    // because the destructor writes through it.
    FakeControls(std::optional<std::string> attach_error, bool* released)
        : attach_error_(std::move(attach_error)), released_(released) {}
    ~FakeControls() override { *released_ = true; }

    // Public, so tests call the attached handler directly as if the system pressed a button.
    mc::EventHandler handler;

  protected:
    shell::Status set_metadata_impl(const mc::Metadata&) override { return {}; }
    shell::Status set_playback_impl(mc::Playback) override { return {}; }
    // On failure the handler is not kept, so controls->handler stays empty.
    shell::Status attach_impl(mc::EventHandler attached) override {
        if (attach_error_) {
            return shell::make_error(*attach_error_);
        }
        handler = std::move(attached);
        return {};
    }

  private:
    std::optional<std::string> attach_error_;
    bool* released_;
};

struct MediaApp {
    TestApp app;
    std::vector<shell::Json> actions;

    // Passing false leaves no "main" window, for the case where the factory cannot be reached.
    explicit MediaApp(bool with_main = true) {
        shell::AppBuilder builder;
        builder.manage<zr::windows::Mini>();
        app = shell::testing::build_test_app(builder);
        if (with_main) {
            shell::WindowConfig main;
            main.label = "main";
            EXPECT_TRUE(app.handle().create_window(main).ok());
        }
        app.handle().listen("media-action",
                            [this](const shell::Json& payload) { actions.push_back(payload); });
    }
    // Reads the stored pointer under the state's lock; it is null when nothing was stored.
    mc::MediaControls* held() {
        return app.handle().state<zr::state::Media>().with_lock(
            [](std::unique_ptr<mc::MediaControls>& controls) { return controls.get(); });
    }
};

zr::media::ControlsFactory fake_factory(FakeControls** made, bool* released,
                                        std::optional<std::string> attach_error = std::nullopt) {
    // The pointers are captured by value. The raw pointer is recorded before ownership passes into
    // the result, so tests can reach the controls the step now holds.
    return [=](const shell::AppHandle&,
               shell::Window& main) -> shell::Result<std::unique_ptr<mc::MediaControls>> {
        EXPECT_EQ(main.label(), "main");
        auto controls = std::make_unique<FakeControls>(attach_error, released);
        *made = controls.get();
        return std::unique_ptr<mc::MediaControls>(std::move(controls));
    };
}

mc::Event button(mc::Button which) {
    return {mc::Event::Kind::button, which, 0};
}

}  // namespace

TEST(MediaButtons, ActionNames) {
    using B = mc::Button;
    // Seek and toggle buttons have no action name, so they never become actions.
    const std::vector<std::pair<B, std::optional<std::string_view>>> cases = {
        {B::play, "play"},
        {B::pause, "pause"},
        {B::stop, "stop"},
        {B::next, "next"},
        {B::previous, "previous"},
        {B::seek_forward, std::nullopt},
        {B::seek_backward, std::nullopt},
        {B::toggle, std::nullopt},
    };
    for (const auto& [which, name] : cases) {
        EXPECT_EQ(zr::media::action_name(which), name);
    }
}

TEST(MediaControlsStep, AttachedControlsAreManagedAndTheirButtonsBecomeActions) {
    MediaApp made;
    FakeControls* controls = nullptr;
    bool released = false;
    ::testing::internal::CaptureStderr();
    zr::media::setup_media_controls(made.app.handle(), fake_factory(&controls, &released));
    // A successful setup prints nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(made.held(), controls);
    ASSERT_TRUE(controls->handler);

    for (mc::Button which :
         {mc::Button::play, mc::Button::seek_forward, mc::Button::pause, mc::Button::seek_backward,
          mc::Button::stop, mc::Button::next, mc::Button::previous}) {
        controls->handler(button(which));
    }
    // Seek buttons and a set_position event go through the same handler. Only the five named
    // buttons arrive, in press order.
    controls->handler({mc::Event::Kind::set_position, mc::Button::play, 12.5});
    made.app.backend->run_pending();
    EXPECT_EQ(made.actions,
              (std::vector<shell::Json>{"play", "pause", "stop", "next", "previous"}));
    // The controls are still alive, held by the Media state.
    EXPECT_FALSE(released);
}

TEST(MediaControlsStep, ButtonsMayArriveOnAnotherThread) {
    MediaApp made;
    FakeControls* controls = nullptr;
    bool released = false;
    zr::media::setup_media_controls(made.app.handle(), fake_factory(&controls, &released));
    // The handler runs on another thread; the action still arrives once run_pending runs on the
    // test thread.
    std::thread system([controls] { controls->handler(button(mc::Button::next)); });
    system.join();
    made.app.backend->run_pending();
    EXPECT_EQ(made.actions, std::vector<shell::Json>{"next"});
}

TEST(MediaControlsStep, CreationFailureLeavesMediaEmptyWithALine) {
    struct Case {
        const char* name;
        bool with_main;
        std::string line;
    };
    // Both the factory's message and the missing-window message follow "controls unavailable: ".
    const std::vector<Case> cases = {
        {"the factory fails", true, "[media] controls unavailable: no session bus: refused\n"},
        {"no window main", false,
         "[media] controls unavailable: the window \"main\" does not exist\n"},
    };
    for (const Case& c : cases) {
        MediaApp made(c.with_main);
        ::testing::internal::CaptureStderr();
        zr::media::setup_media_controls(
            made.app.handle(),
            [](const shell::AppHandle&,
               shell::Window&) -> shell::Result<std::unique_ptr<mc::MediaControls>> {
                return shell::make_error("no session bus: refused");
            });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
        // Media stays managed even when empty, so later lookups of the state succeed.
        ASSERT_NE(made.app.handle().try_state<zr::state::Media>(), nullptr) << c.name;
        EXPECT_EQ(made.held(), nullptr) << c.name;
    }
}

TEST(MediaControlsStep, AttachFailureReleasesTheControls) {
    MediaApp made;
    FakeControls* controls = nullptr;
    bool released = false;
    ::testing::internal::CaptureStderr();
    zr::media::setup_media_controls(made.app.handle(),
                                    fake_factory(&controls, &released, "name taken"));
    // A failed attach prints its own line and destroys the controls instead of storing them.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[media] attach failed: name taken\n");
    EXPECT_TRUE(released);
    EXPECT_EQ(made.held(), nullptr);
}

TEST(MediaControlsStep, StartUpGoesOnAfterAFailure) {
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    // The media step fails between creating "main" and the mini window. run returns 0 and "mini"
    // exists, so the failure is not returned from setup.
    builder.setup([](shell::AppHandle& app) {
        shell::WindowConfig main;
        main.label = "main";
        if (auto made = app.create_window(main); !made) {
            return shell::Status(made.error());
        }
        zr::media::setup_media_controls(
            app,
            [](const shell::AppHandle&,
               shell::Window&) -> shell::Result<std::unique_ptr<mc::MediaControls>> {
                return shell::make_error("refused");
            });
        return zr::windows::create_mini_window(app);
    });
    TestApp app = shell::testing::build_test_app(builder);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app.app->run([](shell::AppHandle&, shell::RunEvent) {}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[media] controls unavailable: refused\n");
    EXPECT_NE(app.backend->window("mini"), nullptr);
    EXPECT_NE(app.handle().try_state<zr::state::Media>(), nullptr);
}

TEST(MediaControlsOnTheBus, PlayerctlReachesTheMainPageAsMediaAction) {
    // The bus calls below go to a private session bus.
    zr::testing::use_private_session_bus();
    shell::Context context;
    // This identifier is what DesktopEntry must report at the end.
    context.app_identifier = "example.zentrova.radio.desktop";
    shell::AppBuilder builder;
    builder.manage<zr::windows::Mini>();
    TestApp app = shell::testing::build_test_app(builder, context);
    shell::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(app.handle().create_window(main).ok());
    std::vector<shell::Json> actions;
    app.handle().listen("media-action",
                        [&actions](const shell::Json& payload) { actions.push_back(payload); });

    zr::media::setup_media_controls(app.handle());
    mc::MediaControls* controls = app.handle().state<zr::state::Media>().with_lock(
        [](std::unique_ptr<mc::MediaControls>& held) { return held.get(); });
    ASSERT_NE(controls, nullptr);
    // Playback is playing before the commands, so play-pause arrives as "pause".
    ASSERT_TRUE(controls->set_playback(mc::Playback::playing).ok());
    ASSERT_TRUE(
        controls->set_metadata({"Song", "Radio Eins", "Band", std::nullopt, std::nullopt}).ok());

    for (const char* command : {"next", "previous", "play-pause", "stop", "play"}) {
        auto result = zr::testing::run_command({"playerctl", "-p", "zentrova", command});
        EXPECT_TRUE(result.ok()) << command << ": " << result.err;
    }
    app.backend->run_pending();
    EXPECT_EQ(actions, (std::vector<shell::Json>{"next", "previous", "pause", "stop", "play"}));
    std::string script = shell::event_dispatch_script("media-action", "next");
    // Each action reaches "main" as a dispatch script, the first command's first.
    EXPECT_EQ(app.backend->window("main")->scripts.front(), script);

    auto title = zr::testing::run_command({"playerctl", "-p", "zentrova", "metadata", "title"});
    EXPECT_EQ(title.out, "Song\n");
    auto identity = zr::testing::gdbus_call(
        "org.mpris.MediaPlayer2.zentrova", "/org/mpris/MediaPlayer2",
        "org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "DesktopEntry"});
    // DesktopEntry equals the app identifier given in the context.
    EXPECT_EQ(identity.out, "(<'example.zentrova.radio.desktop'>,)\n");
}
