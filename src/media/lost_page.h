#pragma once
// When the web process of the pages ends (the out-of-memory killer, an engine crash, a hangup
// of the whole job), the shell loads them anew. The page that said what plays is gone with it,
// so the desktop hears at once that nothing plays. A station that played plays on once the new
// main page takes a press of Play; at most once a minute, so that a page that keeps ending does
// not start again and again.

#include <chrono>
#include <functional>

#include "shell/app.h"

namespace zr::media {

namespace shell = platform::shell;

// A station plays on after a lost page at most this often.
inline constexpr std::chrono::minutes resume_at_most_every{1};
// The new page's channels are made after its first load, which no press of Play reaches: the
// press is made again this often until the page says it plays, for this long at most.
inline constexpr std::chrono::seconds resume_press_every{1};
inline constexpr std::chrono::seconds resume_press_for{60};

using Clock = std::chrono::steady_clock;
// Runs `task` on the UI thread once `delay` has passed, while the application lives.
using UiTimer = std::function<void(const shell::AppHandle& app, Clock::duration delay,
                                   std::function<void(shell::AppHandle& app)> task)>;

// The runtime's timer, handed to the UI thread.
void ui_thread_after(const shell::AppHandle& app, Clock::duration delay,
                     std::function<void(shell::AppHandle& app)> task);

// The recovery's clock and timer; tests put their own in place of the system's.
struct LostPageTime {
    std::function<Clock::time_point()> now = Clock::now;
    UiTimer after = ui_thread_after;
};

// The window-event listener for a lost page of "main": `Playing` false, the media controls
// stopped and the tray tooltip at rest, one line on standard error, and, when a station played,
// presses of Play ("media-action") until the new page plays.
shell::WindowEventListener lost_page_listener(LostPageTime time = {});

}  // namespace zr::media
