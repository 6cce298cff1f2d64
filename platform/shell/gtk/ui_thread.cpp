/*
 * Marks one thread as the UI thread and queues closures onto GLib's default main context.
 * ui_dispatch moves each closure to the heap and hands it to an idle source. run_job runs it once,
 * and free_job deletes it when the source is destroyed.
 */
#include "shell/gtk/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "shell/log.h"

namespace platform::shell::gtk {
namespace {

// A default-constructed id matches no thread, so on_ui_thread is false everywhere until
// claim_ui_thread runs; atomic because any thread reads it.
std::atomic<std::thread::id> ui_thread_id{};

using Job = std::function<void()>;

gboolean run_job(gpointer data) noexcept {
    auto* job = static_cast<Job*>(data);
    // Exceptions are logged rather than rethrown, because this noexcept callback is called from C
    // and an escaping exception would terminate the process.
    try {
        (*job)();
    } catch (const std::exception& error) {
        log_line(std::string("[shell] dispatched work failed: ") + error.what());
    } catch (...) {
        log_line("[shell] dispatched work failed");
    }
    // Removing the source makes each job run once; GLib then calls free_job with the same pointer.
    return G_SOURCE_REMOVE;
}

void free_job(gpointer data) noexcept {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
}

}  // namespace

void claim_ui_thread() {
    ui_thread_id.store(std::this_thread::get_id());
}

bool on_ui_thread() {
    return ui_thread_id.load() == std::this_thread::get_id();
}

void ui_dispatch(std::function<void()> fn) {
    auto job = std::make_unique<Job>(std::move(fn));
    // An idle source at default priority keeps the order of dispatches and is thread-safe.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, job.release(), free_job);
}

}  // namespace platform::shell::gtk
