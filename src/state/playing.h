#pragma once

#include <atomic>

namespace zr::state {

// True exactly when the page last reported the state "playing" and has not been lost since.
// Written by media_set_state and by the listener for a lost page, read by the update task
// before it installs.
struct Playing {
    std::atomic<bool> value{false};
};

}  // namespace zr::state
