#pragma once
// Invoke answers too large to hand to a page as one script value. Turning a text into a script
// value, and that value into a message, costs the UI thread time in proportion to its length
// (about a second for a 128 MiB "blob" answer), and everything else on that thread waits. So a
// large answer is parked here by the thread that made it; the page receives only the address
// at which it reads the text through the local scheme, and WebKit streams it from there in
// small pieces between other work.
//
// Each address is random and serves its text once; a text nobody reads (its page went away
// before it asked) is dropped with the next park or take after its lifetime.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::shell::gtk {

// Answers up to this size go to the page as they are; about a millisecond of the UI thread.
inline constexpr std::size_t largest_inline_reply = std::size_t{256} << 10;

// Where parked answers are read, below the local origin.
inline constexpr std::string_view large_reply_path = "/__shell__/reply/";

class LargeReplies {
  public:
    using Clock = std::chrono::steady_clock;
    // A parked text nobody has read for this long is dropped.
    static constexpr Clock::duration unclaimed_lifetime = std::chrono::minutes(1);

    // Keeps `text` and answers the path (below the local origin) that serves it once. Any
    // thread.
    std::string park(std::string text, Clock::time_point now = Clock::now());

    // The text parked under `path`, which then serves nothing more; nothing for any other
    // path. Any thread.
    std::optional<std::string> take(std::string_view path, Clock::time_point now = Clock::now());

    static bool is_reply_path(std::string_view path) { return path.starts_with(large_reply_path); }

  private:
    struct Parked {
        std::string text;
        Clock::time_point since;
    };
    void drop_unclaimed(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Parked, std::less<>> parked_;
};

// The text the page decodes for an answer: the answer itself when it is small, else a pointer
// to its parked text, {"fetch": path}.
std::string reply_for_page(LargeReplies& replies, std::string text);

}  // namespace platform::shell::gtk
