/*
 * Fakes the desktop for tests: TestWindow and TestTray keep their state in public fields and log
 * each operation, while TestBackend records lifecycle steps in log and queues dispatched work.
 * Drivers such as invoke, window_event and tray_menu hand a message or event to the AppCore and
 * then drain the queue with run_pending, so the work they cause has run by the time they return.
 * An invoke's answer arrives through a reply callback that settles an InvokeOutcome, whose getters
 * block until it is settled. initialize must run first, because create_tray and the drivers go
 * through the stored core pointer.
 */
#include "shell/testing/testing_backend.h"

namespace platform::shell::testing {

TestWindow::TestWindow(WindowConfig window_config)
    : Window(window_config.label), config(std::move(window_config)) {
    visible = config.visible;
    // A window that starts hidden is never focused, even when config.focused asks for it.
    focused = config.visible && config.focused;
}

// The operation goes into calls before the failing set is checked, so a failed call is still
// logged. For example, with "show" in failing, show() logs "show" and answers "show failed".
Status TestWindow::record(const std::string& operation) {
    calls.push_back(operation);
    if (failing.count(operation) != 0) {
        return make_error(operation + " failed");
    }
    return {};
}

// State changes only on success, so a failing operation leaves the fields as they were.
Status TestWindow::show_impl() {
    Status status = record("show");
    if (status) {
        visible = true;
    }
    return status;
}

Status TestWindow::hide_impl() {
    Status status = record("hide");
    if (status) {
        visible = false;
        // Hiding also drops focus.
        focused = false;
    }
    return status;
}

Status TestWindow::set_focus_impl() {
    Status status = record("set_focus");
    if (status) {
        focused = true;
    }
    return status;
}

Status TestWindow::unminimize_impl() {
    Status status = record("unminimize");
    if (status) {
        minimized = false;
    }
    return status;
}

Result<bool> TestWindow::is_minimized_impl() {
    if (Status status = record("is_minimized"); !status) {
        return status.error();
    }
    return minimized;
}

// This query is not recorded and never fails; the failing set has no effect on it.
Result<bool> TestWindow::is_visible_impl() {
    return visible;
}

Result<double> TestWindow::scale_factor_impl() {
    // A nullopt scale makes the query fail, so tests can cover a missing scale factor; outer works
    // the same way.
    if (!scale) {
        return make_error("no scale factor");
    }
    return *scale;
}

Result<PhysicalSize> TestWindow::outer_size_impl() {
    if (!outer) {
        return make_error("no outer size");
    }
    return *outer;
}

Result<PhysicalSize> TestWindow::inner_size_impl() {
    // Answers the configured logical size cast straight to pixels, with no scale factor applied,
    // so 800 x 600 gives 800 x 600.
    return PhysicalSize{static_cast<std::int32_t>(config.inner_size.width),
                        static_cast<std::int32_t>(config.inner_size.height)};
}

Status TestWindow::set_position_impl(PhysicalPosition new_position) {
    Status status = record("set_position");
    if (status) {
        position = new_position;
    }
    return status;
}

Status TestWindow::eval_impl(const std::string& script) {
    // Scripts are kept for inspection, never fail and are not added to calls.
    scripts.push_back(script);
    return {};
}

TestTray::TestTray(TrayConfig tray_config, AppHandle app)
    : TrayIcon(tray_config.id), config(std::move(tray_config)), app_(std::move(app)) {
    tooltip = config.tooltip;
}

Status TestTray::set_tooltip_impl(std::optional<std::string> text) {
    if (fail_tooltip) {
        return make_error("tooltip failed");
    }
    tooltip = std::move(text);
    return {};
}

void InvokeOutcome::settle(bool ok, const std::string& json_text) {
    {
        // State is written under the lock, and waiters are woken only after the lock is released.
        // value_ keeps the parsed text and text_ keeps the raw text.
        std::lock_guard lock(mutex_);
        settled_ = true;
        ok_ = ok;
        value_ = Json::parse(json_text);
        text_ = json_text;
    }
    done_.notify_all();
}

void InvokeOutcome::wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and returns at once when settle has already run.
    done_.wait(lock, [this] { return settled_; });
}

std::string InvokeOutcome::text() {
    // wait() releases the lock before it returns, so each getter locks again to read.
    wait();
    std::lock_guard lock(mutex_);
    return text_;
}

// Answers at once, unlike the other getters, which block until settled.
bool InvokeOutcome::settled() {
    std::lock_guard lock(mutex_);
    return settled_;
}

bool InvokeOutcome::ok() {
    wait();
    std::lock_guard lock(mutex_);
    return ok_;
}

Json InvokeOutcome::value() {
    wait();
    std::lock_guard lock(mutex_);
    return value_;
}

Status TestBackend::initialize(AppCore& core) {
    // core_ is stored before the injected error is checked, so the core stays reachable even when
    // initialization fails.
    core_ = &core;
    log.emplace_back("initialize");
    if (initialize_error) {
        return make_error(*initialize_error);
    }
    return {};
}

// Runs setup, then drains the work that setup dispatched. It answers the code given to
// request_exit, or 0 if none was given.
int TestBackend::run(AppCore& core) {
    log.emplace_back("run");
    core.run_setup();
    run_pending();
    return exit_code.value_or(0);
}

// Only logs, releases facilities and records the code; nothing stops, and a later call overwrites
// exit_code.
void TestBackend::request_exit(int code) {
    log.push_back("exit " + std::to_string(code));
    release_facilities();
    exit_code = code;
}

void TestBackend::restart() {
    log.emplace_back("restart");
}

// Callable from any thread; the function waits in queue_ until run_pending takes it.
void TestBackend::dispatch(std::function<void()> fn) {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(fn));
}

// Takes one function at a time and runs it with the lock released, so a task may dispatch more
// work, which this same loop then runs. It returns only when the queue is empty.
void TestBackend::run_pending() {
    while (true) {
        std::function<void()> next;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) {
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        next();
    }
}

Result<std::shared_ptr<Window>> TestBackend::create_window(const WindowConfig& config) {
    log.push_back("create_window " + config.label);
    // An entry in window_errors for this label fails creation before any window exists. Otherwise
    // a window whose label is already in windows_ replaces the old one there.
    if (auto error = window_errors.find(config.label); error != window_errors.end()) {
        return make_error(error->second);
    }
    auto window = std::make_shared<TestWindow>(config);
    windows_[config.label] = window;
    return std::shared_ptr<Window>(window);
}

Result<std::shared_ptr<TrayIcon>> TestBackend::create_tray(TrayConfig config) {
    log.push_back("create_tray " + config.id);
    if (tray_error) {
        return make_error(*tray_error);
    }
    // The id is copied out because config is moved into the tray on the next line.
    std::string id = config.id;
    auto tray = std::make_shared<TestTray>(std::move(config), core_->handle());
    trays_[id] = tray;
    return std::shared_ptr<TrayIcon>(tray);
}

// The coordinates are ignored: every point gets the same monitor knob.
std::optional<MonitorRect> TestBackend::monitor_from_point(std::int32_t, std::int32_t) {
    return monitor;
}

void TestBackend::release_facilities() {
    log.emplace_back("release");
}

namespace {

Invoke::Reply settle_into(const std::shared_ptr<InvokeOutcome>& outcome) {
    // The callback holds a shared_ptr, so the outcome stays alive as long as the reply does, even
    // if the test dropped its copy.
    return [outcome](bool ok, const std::string& text) { outcome->settle(ok, text); };
}

}  // namespace

std::shared_ptr<InvokeOutcome> TestBackend::invoke(const std::string& label,
                                                   const std::string& command, Json args,
                                                   bool local_origin) {
    // Uses the core's own invoke key, so the message carries the key the core expects;
    // invoke_with_key lets a test send a different one.
    return invoke_with(PageMessage{.window_label = label,
                                   .local_origin = local_origin,
                                   .key = core_->invoke_key(),
                                   .command = command,
                                   .args = std::move(args)});
}

std::shared_ptr<InvokeOutcome> TestBackend::invoke_text(const std::string& label,
                                                        const std::string& command,
                                                        const std::string& args_text) {
    // args_text keeps the raw text, so invoke_with does not replace it with a dump of the parsed
    // args.
    return invoke_with(PageMessage{.window_label = label,
                                   .local_origin = true,
                                   .key = core_->invoke_key(),
                                   .command = command,
                                   .args = Json::parse(args_text),
                                   .args_text = args_text});
}

std::shared_ptr<InvokeOutcome> TestBackend::invoke_with(PageMessage message) {
    auto outcome = std::make_shared<InvokeOutcome>();
    message.reply = settle_into(outcome);
    // Messages built from Json get their text by dumping the args.
    if (message.args_text.empty()) {
        message.args_text = message.args.dump();
    }
    core_->handle_page_message(std::move(message));
    // Work dispatched by the handler runs before this returns. An answer sent from a worker thread
    // may still be pending, so callers read the outcome through its blocking getters.
    run_pending();
    return outcome;
}

std::shared_ptr<InvokeOutcome> TestBackend::invoke_with_key(const std::string& label,
                                                            const std::string& command, Json args,
                                                            const std::string& key) {
    return invoke_with(PageMessage{.window_label = label,
                                   .local_origin = true,
                                   .key = key,
                                   .command = command,
                                   .args = std::move(args)});
}

bool TestBackend::window_event(const std::string& label, WindowEventKind kind, PhysicalSize size) {
    bool prevented = false;
    // prevent_close sets a local flag, which is read after delivery and after the queue drain.
    WindowEvent event{kind, size, [&prevented] { prevented = true; }};
    // An unknown label delivers nothing, yet pending work still runs and the answer is false.
    if (auto* target = window(label)) {
        core_->deliver_window_event(*target, event);
    }
    run_pending();
    return prevented;
}

void TestBackend::tray_menu(const std::string& tray_id, const std::string& item_id) {
    // An unknown tray id, or a tray without a menu handler, only runs pending work.
    if (auto* icon = tray(tray_id); icon != nullptr && icon->config.on_menu_event) {
        AppHandle app = core_->handle();
        icon->config.on_menu_event(app, item_id);
    }
    run_pending();
}

void TestBackend::tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
    if (auto* icon = tray(tray_id); icon != nullptr && icon->config.on_icon_event) {
        icon->config.on_icon_event(*icon, event);
    }
    run_pending();
}

void TestBackend::second_instance(std::vector<std::string> args, std::string working_folder) {
    core_->deliver_second_instance(std::move(args), std::move(working_folder));
    run_pending();
}

TestWindow* TestBackend::window(const std::string& label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

TestTray* TestBackend::tray(const std::string& id) {
    auto found = trays_.find(id);
    return found == trays_.end() ? nullptr : found->second.get();
}

TestApp build_test_app(AppBuilder& builder, Context context, std::unique_ptr<TestBackend> backend) {
    TestApp result;
    // The raw pointer is taken before the unique_ptr is moved into build. On failure result.app
    // stays empty and result.error holds the error.
    result.backend = backend.get();
    auto app = builder.build(std::move(context), std::move(backend));
    if (app) {
        result.app.emplace(std::move(app).value());
    } else {
        result.error = app.error();
    }
    return result;
}

}  // namespace platform::shell::testing

namespace platform::shell {

std::unique_ptr<Backend> make_default_backend() {
    // Every default backend here is a fresh TestBackend.
    return std::make_unique<testing::TestBackend>();
}

}  // namespace platform::shell
