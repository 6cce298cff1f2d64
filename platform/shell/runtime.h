#pragma once
// The asynchronous run time: a few worker threads and timers. A waiting timer holds no thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace platform::shell {

class Runtime {
  public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    explicit Runtime(unsigned workers = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs task on a worker thread.
    void spawn(Task task);
    // Runs task on a worker thread once delay has passed.
    void after(Clock::duration delay, Task task);

  private:
    struct Timer {
        Clock::time_point due;
        std::uint64_t order;
        Task task;
        bool operator>(const Timer& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::queue<Task> ready_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
    std::uint64_t next_order_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace platform::shell
