#pragma once
// The background update task as a small state machine: check, download, wait for silence,
// install, pause. Every wait is a timer of the scheduler, so a waiting task holds no thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "update/updater.h"

namespace zr::update {

inline constexpr std::chrono::seconds silence_poll{60};
inline constexpr std::chrono::seconds pass_pause{21'600};

class TaskScheduler {
  public:
    virtual ~TaskScheduler() = default;
    // Runs task once delay has passed, on a thread of the scheduler's choice.
    virtual void after(std::chrono::seconds delay, std::function<void()> task) = 0;
};

struct UpdateTaskPorts {
    // A new updater for each pass.
    std::function<Result<std::unique_ptr<UpdateSteps>>()> build_updater{};
    std::function<bool()> playing{};
    std::function<void()> restart{};
    std::function<void(const std::string& line)> log{};  // one diagnostic line, no line feed
    std::shared_ptr<TaskScheduler> scheduler{};
};

// Runs the first pass at once on the calling thread; the later ones follow from timers. The
// task never ends: every failure leads to the pause and the next pass.
void start_update_task(UpdateTaskPorts ports);

// The text with every control character replaced by a space, so a log line stays one line.
std::string one_line(std::string text);

}  // namespace zr::update
