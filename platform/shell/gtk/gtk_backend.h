#pragma once
// The program's backend: the GTK 3 main loop is the UI thread; windows host WebKitGTK web views
// on one web context of our own.

#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdbus/bus_loss.h"
#include "ownership/ownership.h"
#include "shell/backend.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/web_environment.h"

namespace platform::shell::gtk {

class GtkBackend final : public Backend {
  public:
    GtkBackend();
    ~GtkBackend() override = default;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    Status initialize(AppCore& core) override;
    int run(AppCore& core) override;
    void request_exit(int code) override;
    void restart() override;
    void dispatch(std::function<void()> fn) override;
    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
    Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override;
    std::optional<MonitorRect> monitor_from_point(std::int32_t x, std::int32_t y) override;
    void release_facilities() override;
    std::vector<std::string> start_arguments() override;

  private:
    // The one line on standard error when the session bus goes; the program runs on without
    // what lived on it.
    void watch_bus_loss();
    // The session's end (SIGTERM at logout), Ctrl-C and a closed terminal end the program as
    // the tray's quit does, with exit code 0 and the program's clean-up; a signal ignored at
    // start stays ignored (ending_signals).
    void end_on_signals();

    std::vector<std::string> command_line_;
    AppCore* core_ = nullptr;
    SingleInstance single_instance_;
    std::unique_ptr<gdbus::BusLossWatch> bus_loss_;
    std::unique_ptr<WebEnvironment> environment_;
    // The desktop's GL renderer, until the first window takes it.
    std::future<std::optional<std::string>> gl_renderer_;
    // Every later window's page runs in the web process of the first window's view.
    std::weak_ptr<GtkShellWindow> first_window_;
    ownership::MainLoopPtr loop_;
    std::atomic<bool> running_{false};
    std::atomic<int> exit_code_{0};
    std::once_flag released_;
    std::vector<ownership::AttachedSourcePtr> end_signals_;
};

}  // namespace platform::shell::gtk
