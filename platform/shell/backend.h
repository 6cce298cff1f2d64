#pragma once
// What a platform backend supplies to the shell core: the event loop, windows with web views,
// the tray, single-instance handling and the hop onto the UI thread. The GTK backend is the
// program's; the testing backend records calls for unit tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace platform::shell {

class AppCore;

class Backend {
  public:
    virtual ~Backend() = default;

    // Called while the application is built. A backend that finds another instance running
    // hands this start's arguments over and ends the process with exit code 0 here.
    virtual Status initialize(AppCore& core) = 0;
    // Runs the event loop; calls core.run_setup() once the loop is ready. Returns the exit code.
    virtual int run(AppCore& core) = 0;
    // Ends the event loop with code; callable from any thread.
    virtual void request_exit(int code) = 0;
    // Starts the program anew and ends this process.
    virtual void restart() = 0;
    // Runs fn on the UI thread; callable from any thread.
    virtual void dispatch(std::function<void()> fn) = 0;
    virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;
    virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) = 0;
    virtual std::optional<MonitorRect> monitor_from_point(std::int32_t x, std::int32_t y) = 0;
    // Gives up what the facilities hold (single-instance claim, tray registration).
    virtual void release_facilities() = 0;
    // The arguments the program was started with, program path excluded.
    virtual std::vector<std::string> start_arguments() = 0;
};

// The backend linked into the program: the GTK backend, or the testing backend in tests.
std::unique_ptr<Backend> make_default_backend();

}  // namespace platform::shell
