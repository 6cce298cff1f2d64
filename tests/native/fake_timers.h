#pragma once
// Timers on a fake clock: they run only when the test moves the time on, in the order they fall
// due; a timer set by one that runs falls due from the time that one ran.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace test_time {

class FakeTimers {
  public:
    using Duration = std::chrono::steady_clock::duration;

    void after(Duration delay, std::function<void()> task) {
        timers_.emplace(std::pair{now_ + delay, order_++}, std::move(task));
    }

    // Moves the clock forward, running every timer that falls due on the way, in order.
    void advance(Duration by) {
        const Duration end = now_ + by;
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            auto timer = timers_.extract(timers_.begin());
            now_ = timer.key().first;
            timer.mapped()();
        }
        now_ = end;
    }

    // The time passed since the start.
    Duration now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

  private:
    Duration now_{0};
    std::uint64_t order_ = 0;
    std::map<std::pair<Duration, std::uint64_t>, std::function<void()>> timers_;
};

}  // namespace test_time
