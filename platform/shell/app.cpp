/*
 * Implements the application handle and its builder. AppHandle forwards each request to a shared
 * AppCore or its backend, and WeakAppHandle refers to that core without keeping it alive.
 * AppBuilder collects plugins, handlers, hooks and states, and build moves them into a new core,
 * then initializes the backend and after it the plugins. App::run installs the run-event handler
 * and gives control to the backend's run loop. Windows and tray icons are registered in the core
 * by label or id, and states are stored by type_index.
 */
#include "shell/app.h"

#include "shell/app_core.h"
#include "shell/fatal.h"

namespace platform::shell {

WeakAppHandle AppHandle::downgrade() const {
    return WeakAppHandle(core_);
}

std::optional<AppHandle> WeakAppHandle::lock() const {
    // This succeeds only while some AppHandle or App still holds the core.
    if (auto core = core_.lock()) {
        return AppHandle(std::move(core));
    }
    return std::nullopt;
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
    core_->manage(type, std::move(value));
}

void* AppHandle::find_erased(std::type_index type) const {
    return core_->find_state(type);
}

void* AppHandle::require_erased(std::type_index type) const {
    // Unlike find_erased, a missing state ends the program instead of returning null.
    void* value = core_->find_state(type);
    if (value == nullptr) {
        fatal(std::string("state ") + type.name() + " is not managed");
    }
    return value;
}

Result<std::shared_ptr<Window>> AppHandle::create_window(const WindowConfig& config) const {
    // Labels are unique: a second window with the same label is refused before the backend creates
    // anything.
    if (core_->windows().find(config.label)) {
        return make_error("a window labelled \"" + config.label + "\" already exists");
    }
    auto window = core_->backend().create_window(config);
    if (window) {
        // The window is registered only if the backend succeeded, so a failure leaves the registry
        // unchanged.
        core_->windows().add(config.label, window.value());
    }
    return window;
}

std::shared_ptr<Window> AppHandle::get_window(std::string_view label) const {
    return core_->windows().find(label);
}

Result<std::shared_ptr<TrayIcon>> AppHandle::create_tray(TrayConfig config) const {
    if (core_->trays().find(config.id)) {
        return make_error("a tray icon with the id \"" + config.id + "\" already exists");
    }
    auto tray = core_->backend().create_tray(std::move(config));
    if (tray) {
        // The tray is registered under the id the created icon reports, not under config.id, which
        // was moved into the backend.
        core_->trays().add(tray.value()->id(), tray.value());
    }
    return tray;
}

std::shared_ptr<TrayIcon> AppHandle::tray_by_id(std::string_view id) const {
    return core_->trays().find(id);
}

void AppHandle::emit(std::string_view event, const Json& payload) const {
    // No target label is given here, whereas emit_to passes one.
    core_->emit(std::string(event), payload, std::nullopt);
}

void AppHandle::emit_to(std::string_view window_label, std::string_view event,
                        const Json& payload) const {
    core_->emit(std::string(event), payload, std::string(window_label));
}

ListenerId AppHandle::listen(std::string event,
                             std::function<void(const Json& payload)> callback) const {
    return core_->listen(std::move(event), std::move(callback));
}

void AppHandle::unlisten(ListenerId id) const {
    core_->unlisten(id);
}

void AppHandle::exit(int code) const {
    core_->backend().request_exit(code);
}

void AppHandle::restart() const {
    // Facilities are released before the backend restarts, the same step that cleanup_before_exit
    // offers on its own.
    cleanup_before_exit();
    core_->backend().restart();
}

void AppHandle::cleanup_before_exit() const {
    core_->backend().release_facilities();
}

Runtime& AppHandle::runtime() const {
    return core_->runtime();
}

void AppHandle::dispatch(std::function<void()> fn) const {
    core_->backend().dispatch(std::move(fn));
}

std::optional<MonitorRect> AppHandle::monitor_from_point(std::int32_t x, std::int32_t y) const {
    return core_->backend().monitor_from_point(x, y);
}

const Context& AppHandle::context() const {
    return core_->context();
}

const std::vector<std::string>& AppHandle::start_arguments() const {
    return core_->start_arguments();
}

int App::run(RunEventHandler handler) {
    // The handler is stored first, so it is in place before the backend's run loop starts.
    core_->set_run_event_handler(std::move(handler));
    return core_->backend().run(*core_);
}

struct AppBuilder::Parts {
    AppParts app;
};

AppBuilder::AppBuilder() : parts_(std::make_unique<Parts>()) {}
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

AppBuilder& AppBuilder::single_instance(SecondInstanceCallback callback) {
    parts_->app.second_instance = std::move(callback);
    return *this;
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    parts_->app.plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    parts_->app.command_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
    parts_->app.window_listeners.push_back(std::move(listener));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    parts_->app.setup = std::move(hook);
    return *this;
}

void AppBuilder::add_state(std::type_index type, std::shared_ptr<void> value) {
    // Each type may be managed only once; a repeated type ends the program.
    for (const auto& [known, existing] : parts_->app.states) {
        if (known == type) {
            fatal(std::string("state ") + type.name() + " is already managed");
        }
    }
    parts_->app.states.emplace_back(type, std::move(value));
}

Result<App> AppBuilder::build(Context context, std::unique_ptr<Backend> backend) {
    auto core =
        std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(parts_->app));
    // The collected parts were moved into the core, so fresh parts leave the builder in a usable
    // state.
    parts_ = std::make_unique<Parts>();
    // The backend is initialized before the plugins, so plugin initialization runs against a
    // backend that is already set up.
    if (Status status = core->backend().initialize(*core); !status) {
        return status.error();
    }
    if (Status status = core->initialize_plugins(); !status) {
        return status.error();
    }
    return App(std::move(core));
}

namespace {

class ProcessPlugin final : public Plugin {
  public:
    std::string name() const override { return "process"; }
    // The process plugin needs no setup and always succeeds.
    Status initialize(AppHandle&, const Context&) override { return {}; }
};

}  // namespace

std::unique_ptr<Plugin> process_plugin() {
    return std::make_unique<ProcessPlugin>();
}

}  // namespace platform::shell
