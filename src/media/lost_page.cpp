/*
 * Reacts to a lost main page. It clears the playing flag, tells the desktop that nothing plays,
 * and, when a station played, presses Play on a timer until the new page reports playing or a time
 * limit passes. One Recovery is shared by the listener and every timer callback it schedules; it
 * holds the clock, the time of the last resume and a loss counter that retires older press chains.
 * ui_thread_after is the default timer: it runs each task on the UI thread, and only while the
 * application still lives.
 */
#include "media/lost_page.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/identity.h"
#include "media/media_action.h"
#include "shell/log.h"
#include "state/media.h"
#include "state/playing.h"
#include "windows/windows.h"

namespace zr::media {
namespace {

namespace mc = platform::media_controls;

// Shared state of one listener, read and written by the listener and by its timer callbacks.
struct Recovery {
    LostPageTime time;
    std::optional<Clock::time_point> last_resume;
    // Counts the lost pages; the presses meant for an earlier one stop.
    std::uint64_t losses = 0;
    // A station is to play on: presses of Play are under way.
    bool pressing = false;
};

bool take_playing(shell::AppHandle& app) {
    auto* playing = app.try_state<state::Playing>();
    // The exchange reads and clears the flag in one step; a missing Playing state counts as not
    // playing.
    return playing != nullptr && playing->value.exchange(false);
}

bool plays(shell::AppHandle& app) {
    auto* playing = app.try_state<state::Playing>();
    return playing != nullptr && playing->value.load();
}

void tell_nothing_plays(shell::AppHandle& app) {
    if (auto* media = app.try_state<state::Media>()) {
        media->with_lock([](std::unique_ptr<mc::MediaControls>& controls) {
            if (controls) {
                // The result is ignored, so a failed update of the controls does not stop the
                // recovery.
                static_cast<void>(controls->set_playback(mc::Playback::stopped));
            }
        });
    }
    if (auto tray = app.tray_by_id(config::tray_id)) {
        // The tooltip goes back to the bare display name.
        static_cast<void>(tray->set_tooltip(std::string(config::display_name)));
    }
}

void press_play_until_it_plays(shell::AppHandle& app, const std::shared_ptr<Recovery>& recovery,
                               std::uint64_t loss, Clock::time_point until) {
    recovery->time.after(app, resume_press_every, [recovery, loss, until](shell::AppHandle& later) {
        // A newer loss has started its own chain, so this chain stops without touching pressing.
        if (recovery->losses != loss) {
            return;
        }
        // Example: a loss at t=0 gives until=60s; with a press each second, the chain ticks at
        // about 1s, 2s, and so on, and ends at the first tick where the page plays or t has
        // reached 60s.
        if (plays(later) || recovery->time.now() >= until) {
            recovery->pressing = false;
            return;
        }
        emit_media_action(later, "play");
        // Each tick schedules the next, so each chain has one pending timer at a time.
        press_play_until_it_plays(later, recovery, loss, until);
    });
}

void on_main_page_lost(shell::AppHandle& app, const std::shared_ptr<Recovery>& recovery) {
    // A station that was still to play on counts as playing.
    bool played = take_playing(app) || recovery->pressing;
    recovery->pressing = false;
    tell_nothing_plays(app);
    // Incrementing before anything new is scheduled retires every pending tick of the previous
    // loss.
    std::uint64_t loss = ++recovery->losses;
    Clock::time_point now = recovery->time.now();
    if (!played) {
        shell::log_line("[page] web process ended: the pages load anew");
        return;
    }
    // Example: a resume at t=0 and another loss at t=40s gives 40s, under one minute, so playback
    // stays stopped; a loss at t=70s resumes again.
    if (recovery->last_resume && now - *recovery->last_resume < resume_at_most_every) {
        shell::log_line(
            "[page] web process ended again within a minute: the pages load anew, playback stays "
            "stopped");
        return;
    }
    recovery->last_resume = now;
    recovery->pressing = true;
    shell::log_line(
        "[page] web process ended while a station played: the pages load anew and it plays on");
    press_play_until_it_plays(app, recovery, loss, now + resume_press_for);
}

}  // namespace

void ui_thread_after(const shell::AppHandle& app, Clock::duration delay,
                     std::function<void(shell::AppHandle& app)> task) {
    // The weak handle keeps the timer from holding the application alive. It is locked once to
    // dispatch and again on the UI thread, because the application can end between the two.
    app.runtime().after(delay, [weak = app.downgrade(), task = std::move(task)]() mutable {
        if (auto locked = weak.lock()) {
            locked->dispatch([weak, task = std::move(task)]() mutable {
                if (auto alive = weak.lock()) {
                    task(*alive);
                }
            });
        }
    });
}

shell::WindowEventListener lost_page_listener(LostPageTime time) {
    auto recovery = std::make_shared<Recovery>();
    recovery->time = std::move(time);
    return
        [recovery](shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event) {
            // Only page losses of the main window count; other windows that lose their page are
            // ignored.
            if (event.kind == shell::WindowEventKind::page_lost &&
                window.label() == windows::main_label) {
                on_main_page_lost(app, recovery);
            }
        };
}

}  // namespace zr::media
