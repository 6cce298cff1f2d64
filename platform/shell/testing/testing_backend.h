#pragma once
// An in-memory backend that records what the program asks of windows, the tray and the event
// loop, and lets tests play the desktop: page invokes, window events, tray clicks, a second
// start. Dispatched work is queued and runs when the test calls run_pending().

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/backend.h"

namespace platform::shell::testing {

class TestWindow final : public Window {
  public:
    explicit TestWindow(WindowConfig config);

    WindowConfig config;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    std::optional<double> scale = 1.0;              // nullopt: the query fails
    std::optional<PhysicalSize> outer{{340, 124}};  // nullopt: the query fails
    std::optional<PhysicalPosition> position;
    std::set<std::string> failing;   // operation names that answer an error
    std::vector<std::string> calls;  // "show", "hide", "set_focus", "unminimize", "set_position"
    std::vector<std::string> scripts;

  protected:
    Status show_impl() override;
    Status hide_impl() override;
    Status set_focus_impl() override;
    Status unminimize_impl() override;
    Result<bool> is_minimized_impl() override;
    Result<bool> is_visible_impl() override;
    Result<double> scale_factor_impl() override;
    Result<PhysicalSize> outer_size_impl() override;
    Result<PhysicalSize> inner_size_impl() override;
    Status set_position_impl(PhysicalPosition position) override;
    Status eval_impl(const std::string& script) override;

  private:
    Status record(const std::string& operation);
};

class TestTray final : public TrayIcon {
  public:
    TestTray(TrayConfig config, AppHandle app);

    TrayConfig config;
    std::optional<std::string> tooltip;
    bool fail_tooltip = false;
    bool shown = true;  // a notification area shows it

  protected:
    Status set_tooltip_impl(std::optional<std::string> text) override;
    bool is_shown_impl() const override { return shown; }
    AppHandle& app_impl() override { return app_; }

  private:
    AppHandle app_;
};

// The outcome of one invoke as the page would see it.
class InvokeOutcome {
  public:
    void settle(bool ok, const std::string& json_text);
    // Waits for the answer (http_request and other tasks answer from a worker thread).
    void wait();
    bool settled();
    bool ok();
    Json value();        // the result, or the rejection text as a JSON string
    std::string text();  // the answer as the page receives it

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool settled_ = false;
    bool ok_ = false;
    Json value_;
    std::string text_;
};

class TestBackend final : public Backend {
  public:
    // Knobs, set before the step that uses them.
    std::map<std::string, std::string> window_errors;  // label to the error its creation answers
    std::optional<std::string> tray_error;
    std::optional<std::string> initialize_error;
    std::optional<MonitorRect> monitor;  // answered for every point; nullopt: no monitor
    std::vector<std::string> arguments;

    // What the program did.
    std::vector<std::string> log;  // "initialize", "run", "exit 0", "restart", "release"
    std::optional<int> exit_code;

    Status initialize(AppCore& core) override;
    int run(AppCore& core) override;
    void request_exit(int code) override;
    void restart() override;
    void dispatch(std::function<void()> fn) override;
    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
    Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) override;
    std::optional<MonitorRect> monitor_from_point(std::int32_t x, std::int32_t y) override;
    void release_facilities() override;
    std::vector<std::string> start_arguments() override { return arguments; }

    // Drivers. Each runs the dispatched work it causes.
    void run_pending();
    std::shared_ptr<InvokeOutcome> invoke(const std::string& label, const std::string& command,
                                          Json args, bool local_origin = true);
    // The arguments as raw JSON text, as a page sends them (repeated keys and all).
    std::shared_ptr<InvokeOutcome> invoke_text(const std::string& label, const std::string& command,
                                               const std::string& args_text);
    std::shared_ptr<InvokeOutcome> invoke_with_key(const std::string& label,
                                                   const std::string& command, Json args,
                                                   const std::string& key);
    // Delivers a window event; answers whether a listener prevented a close.
    bool window_event(const std::string& label, WindowEventKind kind, PhysicalSize size = {});
    void tray_menu(const std::string& tray_id, const std::string& item_id);
    void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event);
    void second_instance(std::vector<std::string> args, std::string working_folder);

    TestWindow* window(const std::string& label);
    TestTray* tray(const std::string& id);
    AppCore& core() { return *core_; }

  private:
    std::shared_ptr<InvokeOutcome> invoke_with(PageMessage message);

    AppCore* core_ = nullptr;
    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    std::map<std::string, std::shared_ptr<TestWindow>> windows_;
    std::map<std::string, std::shared_ptr<TestTray>> trays_;
};

// Builds the application on a fresh testing backend; the backend stays reachable.
struct TestApp {
    TestBackend* backend = nullptr;
    std::optional<App> app;
    std::optional<Error> error;
    AppHandle handle() const { return app->handle(); }
};
TestApp build_test_app(AppBuilder& builder, Context context = {},
                       std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>());

}  // namespace platform::shell::testing
