#pragma once
// A scheduler over a fake clock: timers run only when the test advances the time.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "fake_timers.h"
#include "update/update_task.h"

namespace zr::update::testing {

class FakeScheduler final : public TaskScheduler {
  public:
    void after(std::chrono::seconds delay, std::function<void()> task) override {
        timers_.after(delay, std::move(task));
    }

    // Moves the clock forward, running every timer that falls due on the way, in order.
    void advance(std::chrono::seconds by) { timers_.advance(by); }

    // The scheduler as the task's port. The task does not own it, as it does not own the
    // application's run time: pending timers, and with them the task, end with the scheduler.
    std::shared_ptr<TaskScheduler> port() { return {std::shared_ptr<void>(), this}; }

    std::chrono::seconds now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(timers_.now());
    }
    std::size_t pending() const { return timers_.pending(); }

  private:
    test_time::FakeTimers timers_;
};

}  // namespace zr::update::testing
