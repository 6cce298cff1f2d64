#pragma once

#include <atomic>

namespace zr::state {

// True exactly when the page last reported the state "playing". Written by media_set_state,
// read by the update task before it installs.
struct Playing {
    std::atomic<bool> value{false};
};

}  // namespace zr::state
