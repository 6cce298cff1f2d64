/*
 * Runs the context body on a new pthread with a chosen stack size and joins it at once. A job
 * struct shared with the thread holds the body by reference and receives either the context or a
 * failure message.
 */
#include "app/startup_thread.h"

#include <pthread.h>

#include <optional>
#include <string>

#include "shell/fatal.h"

namespace zr::app {
namespace {

struct StartupJob {
    const std::function<platform::shell::Context()>& body;
    std::optional<platform::shell::Context> context;
    std::string failure;
};

// Every exception is caught here, because one leaving a noexcept function would terminate the
// process before its message was recorded.
void* run_job(void* data) noexcept {
    auto* job = static_cast<StartupJob*>(data);
    pthread_setname_np(pthread_self(), "context");
    try {
        job->context = job->body();
    } catch (const std::exception& error) {
        job->failure = error.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    return nullptr;
}

}  // namespace

platform::shell::Context context_on_startup_thread(
    const std::function<platform::shell::Context()>& body, std::size_t stack_size) {
    StartupJob job{body, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread{};
    bool started = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                   pthread_create(&thread, &attributes, run_job, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        platform::shell::fatal("unable to create thread with 8MiB stack");
    }
    // The join makes sure the thread is done with the job, which lives on this function's stack,
    // before it is read.
    pthread_join(thread, nullptr);
    if (!job.context) {
        platform::shell::fatal("the generated application context failed during creation: " +
                               job.failure);
    }
    return std::move(*job.context);
}

}  // namespace zr::app
