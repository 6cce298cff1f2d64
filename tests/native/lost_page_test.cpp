/*
 * Tests the recovery that runs when a window's web page is lost. It must tell the desktop at once
 * that nothing plays and reset the tray tooltip. When a station was playing in "main", it then
 * emits "play" media actions once a second until the playing flag is true again, with at most one
 * resume a minute. LostPageApp wires the lost-page listener to fake timers next to the Playing and
 * Media states, windows "main" and "mini", the tray and recording controls. Tests set the flag,
 * lose a page, advance fake time and inspect states, tooltip, stderr and actions.
 */
#include "media/lost_page.h"

#include <gtest/gtest.h>

#include "config/identity.h"
#include "fake_timers.h"
#include "shell/testing/testing_backend.h"
#include "state/media.h"
#include "state/playing.h"

namespace shell = platform::shell;
namespace mc = platform::media_controls;
using namespace std::chrono_literals;
using shell::testing::TestApp;
using zr::media::Clock;

namespace {

// Controls that keep the playback states they were told.
class RecordingControls final : public mc::MediaControls {
  public:
    // The vector belongs to the caller and must outlive these controls, because every playback
    // call writes through the pointer.
    explicit RecordingControls(std::vector<mc::Playback>* told) : told_(told) {}

  protected:
    shell::Status set_metadata_impl(const mc::Metadata&) override { return {}; }
    // Appends in call order, so a test can compare the whole sequence of states the recovery sent.
    shell::Status set_playback_impl(mc::Playback playback) override {
        told_->push_back(playback);
        return {};
    }

  private:
    std::vector<mc::Playback>* told_;
};

// The recovery's clock and timers on fake time.
zr::media::LostPageTime fake_time(test_time::FakeTimers& timers) {
    // Now is the Clock epoch plus the fake elapsed time, so time moves only when a test advances
    // it. The timers are captured by reference and must outlive the returned object.
    return {[&timers] { return Clock::time_point{} + timers.now(); },
            [&timers](const shell::AppHandle& app, Clock::duration delay,
                      std::function<void(shell::AppHandle&)> task) {
                // The handle is copied into the queued task, so it stays valid after this call
                // returns. The task runs only when FakeTimers fires it during advance.
                timers.after(delay, [app = shell::AppHandle(app),
                                     task = std::move(task)]() mutable { task(app); });
            }};
}

struct LostPageApp {
    test_time::FakeTimers time;
    TestApp app;
    std::vector<mc::Playback> told;
    std::vector<std::string> actions;

    LostPageApp() {
        shell::AppBuilder builder;
        builder.manage<zr::state::Playing>();
        // The listener gets fake time, so its resume timers run only under the test's control.
        builder.on_window_event(zr::media::lost_page_listener(fake_time(time)));
        app = shell::testing::build_test_app(builder);
        for (const char* label : {"main", "mini"}) {
            shell::WindowConfig config;
            config.label = label;
            EXPECT_TRUE(app.handle().create_window(config).ok());
        }
        shell::TrayConfig tray;
        tray.id = std::string(zr::config::tray_id);
        EXPECT_TRUE(app.handle().create_tray(tray).ok());
        // Media is managed on the built app, so the listener finds these recording controls
        // through app state.
        app.handle().manage<zr::state::Media>(std::make_unique<RecordingControls>(&told));
        // Every payload is read as a string and kept; wait clears the list before each span.
        app.handle().listen("media-action", [this](const shell::Json& payload) {
            actions.push_back(payload.get<std::string>());
        });
    }

    void report(bool playing) { app.handle().state<zr::state::Playing>().value.store(playing); }
    bool playing() { return app.handle().state<zr::state::Playing>().value.load(); }
    // The lookup uses the literal id, so it finds the tray only while tray_id has that value.
    std::optional<std::string> tooltip() { return app.backend->tray("zentrova")->tooltip; }

    // Loses the page of `label`; answers what the program wrote on standard error.
    std::string lose(const std::string& label = "main") {
        ::testing::internal::CaptureStderr();
        // Capture brackets only this event, so the returned text is just what the listener
        // printed.
        app.backend->window_event(label, shell::WindowEventKind::page_lost);
        return ::testing::internal::GetCapturedStderr();
    }

    // Lets `by` pass; answers the actions the pages heard meanwhile.
    std::vector<std::string> wait(Clock::duration by) {
        // Clearing first makes the result hold only the actions heard during this span.
        actions.clear();
        time.advance(by);
        // Tasks fired during advance queue their events; run_pending delivers them, and without it
        // the list would stay empty.
        app.backend->run_pending();
        return actions;
    }
};

const std::vector<std::string> none;
const std::vector<std::string> play{"play"};

}  // namespace

TEST(LostPage, TheDesktopHearsAtOnceThatNothingPlays) {
    // Whether or not a station was playing, the loss must end in the same stopped state.
    for (bool played : {true, false}) {
        LostPageApp a;
        a.report(played);
        ASSERT_TRUE(
            a.app.backend->tray("zentrova")->set_tooltip("ZENTROVA Radio\nA \u2013 B").ok());
        std::string lines = a.lose();
        EXPECT_FALSE(a.playing()) << played;
        EXPECT_EQ(a.told, std::vector<mc::Playback>{mc::Playback::stopped}) << played;
        EXPECT_EQ(a.tooltip(), "ZENTROVA Radio") << played;
        EXPECT_NE(lines.find("[page] web process ended"), std::string::npos) << lines;
        // Exactly one line is printed per loss.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    }
}

TEST(LostPage, AStationThatPlayedIsPressedOnUntilTheNewPageSaysItPlays) {
    LostPageApp a;
    a.report(true);
    a.lose();
    // The new page is not up yet: the presses find no channels and nothing plays.
    EXPECT_EQ(a.wait(1s), play);
    EXPECT_EQ(a.wait(1s), play);
    a.report(true);
    // Once the flag is true the presses stop within the next 5 s.
    EXPECT_EQ(a.wait(5s), none);
    // Zero pending timers shows the press chain ended instead of staying scheduled.
    EXPECT_EQ(a.time.pending(), 0u);
}

TEST(LostPage, NothingIsPressedWhenNothingPlayedOrForAnotherWindow) {
    LostPageApp played_not;
    played_not.lose();
    // Without a station playing before the loss, no timer ever presses.
    EXPECT_EQ(played_not.wait(10s), none);

    LostPageApp mini;
    mini.report(true);
    // A lost "mini" page prints nothing, keeps the flag and sends no playback state: only "main"
    // triggers recovery.
    EXPECT_EQ(mini.lose("mini"), "");
    EXPECT_TRUE(mini.playing());
    EXPECT_TRUE(mini.told.empty());
    EXPECT_EQ(mini.wait(10s), none);
}

TEST(LostPage, APageThatNeverSaysItPlaysIsPressedForAMinuteAtMost) {
    LostPageApp a;
    a.report(true);
    a.lose();
    std::size_t presses = a.wait(zr::media::resume_press_for + 10s).size();
    // One press a second, ending at resume_press_for, gives that many seconds minus one: 60 s
    // would give 59 presses.
    EXPECT_EQ(presses, static_cast<std::size_t>(zr::media::resume_press_for / 1s) - 1);
    EXPECT_EQ(a.time.pending(), 0u);
}

TEST(LostPage, AtMostOneResumeAMinute) {
    struct Case {
        const char* name;
        Clock::duration between;  // from the first loss to the second
        bool playing_again;       // the first resume got as far as the page saying it plays
        bool resumes;
    };
    // Only a second loss a full minute after the first resumes. At 3 s or 59 s it stays stopped,
    // whether or not the page had played again.
    const std::vector<Case> cases = {
        {"at once, after the page played again", 3s, true, false},
        {"at once, while the presses were still under way", 3s, false, false},
        {"59 s later", 59s, true, false},
        {"a minute later", 60s, true, true},
    };
    for (const Case& c : cases) {
        LostPageApp a;
        a.report(true);
        a.lose();
        a.wait(2s);
        a.report(c.playing_again);
        // 2 s plus between minus 2 s puts the second loss exactly between after the first; for 59
        // s that is 2 s then 57 s.
        a.wait(c.between - 2s);
        std::string lines = a.lose();
        EXPECT_FALSE(a.playing()) << c.name;
        // The "stays stopped" text appears exactly when no resume is made.
        EXPECT_EQ(lines.find("stays stopped") != std::string::npos, !c.resumes) << c.name << lines;
        EXPECT_EQ(a.wait(1s), c.resumes ? play : none) << c.name;
        // A further 30 s shows presses still going after a resume and none after a refusal.
        EXPECT_EQ(a.wait(30s).empty(), !c.resumes) << c.name;
    }
}
