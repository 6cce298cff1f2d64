#include "update/run_update_task.h"

#include <cstdio>
#include <optional>

#include "state/playing.h"
#include "update/updater_plugin.h"

namespace zr::update {
namespace {

class RuntimeScheduler final : public TaskScheduler {
  public:
    explicit RuntimeScheduler(shell::WeakAppHandle app) : app_(std::move(app)) {}
    void after(std::chrono::seconds delay, std::function<void()> task) override {
        if (auto app = app_.lock()) {
            app->runtime().after(delay, std::move(task));
        }
    }

  private:
    shell::WeakAppHandle app_;
};

Result<std::unique_ptr<UpdateSteps>> build_updater(const shell::WeakAppHandle& reference) {
    auto app = reference.lock();
    if (!app) {
        return make_error("the application has ended");
    }
    UpdaterHooks hooks{app->start_arguments(),
                       [reference] {
                           if (auto locked = reference.lock()) {
                               locked->cleanup_before_exit();
                           }
                       },
                       platform_launcher(),
                       {}};
    auto updater = Updater::create(app->state<UpdaterState>().config, std::move(hooks));
    if (!updater) {
        return updater.error();
    }
    return std::unique_ptr<UpdateSteps>(std::move(updater).value());
}

void log_to_stderr(const std::string& line) {
    std::fputs((line + '\n').c_str(), stderr);
}

}  // namespace

UpdateTaskPorts shell_task_ports(const shell::AppHandle& app) {
    // Weakly: the task never ends, and its timers live inside the application's run time, so a
    // strong reference would keep the application alive for ever.
    shell::WeakAppHandle reference = app.downgrade();
    return UpdateTaskPorts{[reference] { return build_updater(reference); },
                           [reference] {
                               auto locked = reference.lock();
                               return locked && locked->state<state::Playing>().value.load();
                           },
                           [reference] {
                               if (auto locked = reference.lock()) {
                                   locked->restart();
                               }
                           },
                           &log_to_stderr, std::make_shared<RuntimeScheduler>(reference)};
}

void run_update_task(const shell::AppHandle& app) {
    start_update_task(shell_task_ports(app));
}

}  // namespace zr::update
