#pragma once
// Starts the background update task on the shell: its waits are timers of the run time, its
// lines go to standard error, and it reaches the application only while the application lives.

#include "shell/app.h"
#include "update/update_task.h"

namespace zr::update {

// What the task uses of the application: the managed UpdaterState and `Playing`, the exit
// clean-up, the restart and the run time's timers.
UpdateTaskPorts shell_task_ports(const platform::shell::AppHandle& app);

// Runs the first pass at once on the calling thread (the setup step spawns it on the run time).
void run_update_task(const platform::shell::AppHandle& app);

}  // namespace zr::update
