#pragma once
// Invoke answers too large to hand to a page as one script value. Turning a text into a script
// value, and that value into a message, costs the UI thread time in proportion to its length
// (about a second for a 128 MiB "blob" answer), and everything else on that thread waits. So a
// large answer is parked here by the thread that made it; the page receives only the address
// at which it reads the text through the local scheme, and WebKit streams it from there in
// small pieces between other work.
//
// Each address is random and serves its text once. A text nobody reads (its page went away
// before it asked) is dropped by a timer on the default main context once its lifetime has
// passed, and the texts parked at once are bounded.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace platform::shell::gtk {

// Answers up to this size go to the page as they are; about a millisecond of the UI thread.
inline constexpr std::size_t largest_inline_reply = std::size_t{256} << 10;

// Where parked answers are read, below the local origin.
inline constexpr std::string_view large_reply_path = "/__shell__/reply/";

// The bound on the texts parked at once. The largest response body of the HTTP command, 64 MiB,
// comes to about 86 MiB as Base64 in its JSON reply, so two of them (about 172 MiB) may wait
// for their pages at once, with room for smaller ones; answers that nobody fetches before
// their lifetime ends hold no more than this.
inline constexpr std::size_t most_parked_reply_bytes = std::size_t{256} << 20;

// The rejection of an invoke whose answer would pass the bound.
inline constexpr std::string_view no_room_for_reply =
    "the answer is too large to wait for its page beside the answers waiting already";

class LargeReplies {
  public:
    using Clock = std::chrono::steady_clock;
    // A parked text nobody has read for this long is dropped.
    static constexpr Clock::duration unclaimed_lifetime = std::chrono::minutes(1);

    explicit LargeReplies(Clock::duration lifetime = unclaimed_lifetime,
                          std::size_t most_bytes = most_parked_reply_bytes);
    LargeReplies(const LargeReplies&) = delete;
    LargeReplies& operator=(const LargeReplies&) = delete;
    ~LargeReplies();

    // Keeps `text` and answers the path (below the local origin) that serves it once; fails
    // with no_room_for_reply when the parked texts would pass the bound. Any thread.
    Result<std::string> park(std::string text);

    // The text parked under `path`, which then serves nothing more; nothing for any other
    // path. Any thread.
    std::optional<std::string> take(std::string_view path);

    // The bytes of text parked now. Any thread.
    std::size_t parked_bytes() const;

    static bool is_reply_path(std::string_view path) { return path.starts_with(large_reply_path); }

  private:
    struct Shelf;

    Clock::duration lifetime_;
    std::size_t most_bytes_;
    std::shared_ptr<Shelf> shelf_;
};

// The text the page decodes for an answer: the answer itself when it is small, else a pointer
// to its parked text, {"fetch": path}, or the invoke's rejection when it cannot be parked.
std::string reply_for_page(LargeReplies& replies, std::string text);

}  // namespace platform::shell::gtk
