/*
 * Connects the generic update task to the shell application through a weak handle. Each port locks
 * the handle when used and does nothing, reports not playing or returns an error once the
 * application has ended. Timers go through RuntimeScheduler to the application's run time. Each
 * pass builds a fresh Updater from the managed UpdaterState config, with hooks for the
 * application's exit clean-up and the platform launcher.
 */
#include "update/run_update_task.h"

#include <optional>

#include "shell/log.h"
#include "state/playing.h"
#include "update/updater_plugin.h"

namespace zr::update {
namespace {

class RuntimeScheduler final : public TaskScheduler {
  public:
    explicit RuntimeScheduler(shell::WeakAppHandle app) : app_(std::move(app)) {}
    void after(std::chrono::seconds delay, std::function<void()> task) override {
        // A task scheduled after the application has ended is dropped, so the chain of passes
        // stops there.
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
    UpdaterHooks hooks{.start_arguments = app->start_arguments(),
                       .pre_exit =
                           [reference] {
                               if (auto locked = reference.lock()) {
                                   locked->cleanup_before_exit();
                               }
                           },
                       .launcher = platform_launcher()};
    auto updater = Updater::create(app->state<UpdaterState>().config, std::move(hooks));
    if (!updater) {
        return updater.error();
    }
    return std::unique_ptr<UpdateSteps>(std::move(updater).value());
}

}  // namespace

UpdateTaskPorts shell_task_ports(const shell::AppHandle& app) {
    // Weakly: the task never ends, and its timers live inside the application's run time, so a
    // strong reference would keep the application alive for ever.
    shell::WeakAppHandle reference = app.downgrade();
    return UpdateTaskPorts{
        .build_updater = [reference] { return build_updater(reference); },
        .playing =
            [reference] {
                auto locked = reference.lock();
                // An ended application reads as not playing.
                return locked && locked->state<state::Playing>().value.load();
            },
        .restart =
            [reference] {
                if (auto locked = reference.lock()) {
                    locked->restart();
                }
            },
        .log = &shell::log_line,
        .scheduler = std::make_shared<RuntimeScheduler>(reference),
    };
}

void run_update_task(const shell::AppHandle& app) {
    start_update_task(shell_task_ports(app));
}

}  // namespace zr::update
