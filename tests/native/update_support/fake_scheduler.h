#pragma once
// A scheduler over a fake clock: timers run only when the test advances the time.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "update/update_task.h"

namespace zr::update::testing {

class FakeScheduler final : public TaskScheduler {
  public:
    void after(std::chrono::seconds delay, std::function<void()> task) override {
        timers_.emplace(std::pair{now_ + delay, order_++}, std::move(task));
    }

    // Moves the clock forward, running every timer that falls due on the way, in order.
    void advance(std::chrono::seconds by) {
        const std::chrono::seconds end = now_ + by;
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            auto timer = timers_.extract(timers_.begin());
            now_ = timer.key().first;
            timer.mapped()();
        }
        now_ = end;
    }

    // The scheduler as the task's port. The task does not own it, as it does not own the
    // application's run time: pending timers, and with them the task, end with the scheduler.
    std::shared_ptr<TaskScheduler> port() { return {std::shared_ptr<void>(), this}; }

    std::chrono::seconds now() const { return now_; }
    std::size_t pending() const { return timers_.size(); }

  private:
    std::chrono::seconds now_{0};
    std::uint64_t order_ = 0;
    std::map<std::pair<std::chrono::seconds, std::uint64_t>, std::function<void()>> timers_;
};

}  // namespace zr::update::testing
