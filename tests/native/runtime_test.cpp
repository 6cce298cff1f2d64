#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace shell = platform::shell;
using namespace std::chrono_literals;

namespace {

bool settles(std::future<void> future) {
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace

TEST(Runtime, TimersFireInDueOrderWithoutHoldingAThread) {
    shell::Runtime runtime(1);
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    auto note = [&](int n) {
        std::lock_guard lock(mutex);
        order.push_back(n);
    };
    runtime.after(60ms, [&] {
        note(3);
        done.set_value();
    });
    runtime.after(20ms, [&] { note(2); });
    runtime.spawn([&] { note(1); });
    ASSERT_TRUE(settles(done.get_future()));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The worker waits for the earliest timer while later ones are added and the queue moves its
// storage under it, several times over; a wait that still reads the old storage is a use after
// free, which AddressSanitizer reports. The pause lets the worker get back into its wait.
TEST(Runtime, AWorkerWaitingOnATimerOutlivesTheQueueGrowing) {
    shell::Runtime runtime(1);
    runtime.after(1h, [] {});
    for (int i = 0; i < 64; ++i) {
        std::this_thread::sleep_for(1ms);
        runtime.after(2h, [] {});
    }
    std::promise<void> fired;
    runtime.after(0ms, [&] { fired.set_value(); });
    EXPECT_TRUE(settles(fired.get_future()));
}
