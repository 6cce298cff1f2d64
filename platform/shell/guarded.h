#pragma once
// A value behind one mutex. A function that throws while holding the lock leaves the value in
// an unknown state: the lock counts as poisoned and the program ends, as for every managed state.

#include <mutex>
#include <utility>

#include "shell/fatal.h"

namespace platform::shell {

template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs fn(T&) under the lock and returns its result.
    template <class F>
    decltype(auto) with_lock(F&& fn) {
        std::lock_guard lock(mutex_);
        try {
            return std::forward<F>(fn)(value_);
        } catch (...) {
            fatal("a managed state's lock was poisoned by a failing handler");
        }
    }

  private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace platform::shell
