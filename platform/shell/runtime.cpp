#include "shell/runtime.h"

namespace platform::shell {

Runtime::Runtime(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

Runtime::~Runtime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void Runtime::spawn(Task task) {
    {
        std::lock_guard lock(mutex_);
        ready_.push(std::move(task));
    }
    wake_.notify_one();
}

void Runtime::after(Clock::duration delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        timers_.push(Timer{Clock::now() + delay, next_order_++, std::move(task)});
    }
    // Every worker re-computes its wait, so the earliest timer always has a waiter.
    wake_.notify_all();
}

void Runtime::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        while (!timers_.empty() && timers_.top().due <= Clock::now()) {
            ready_.push(std::move(const_cast<Timer&>(timers_.top()).task));  // NOLINT
            timers_.pop();
        }
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (timers_.empty()) {
            wake_.wait(lock);
        } else {
            // A copy: the wait reads it again after waking, when a timer added meanwhile may
            // have moved the queue's storage.
            const Clock::time_point due = timers_.top().due;
            wake_.wait_until(lock, due);
        }
    }
}

}  // namespace platform::shell
