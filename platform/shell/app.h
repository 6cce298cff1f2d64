#pragma once
// The application: builder, handle, managed state, events and the event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/json.h"
#include "shell/plugin.h"
#include "shell/result.h"
#include "shell/runtime.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace platform::shell {

class AppCore;
class Backend;

using ListenerId = std::uint64_t;

class WeakAppHandle;

// A cheap, copyable reference to the running application. Unless noted, its operations are for
// the UI thread; emit, exit, dispatch, runtime and state lookups work from any thread.
class AppHandle {
  public:
    // A reference that does not keep the application alive, for work that may outlive it.
    WeakAppHandle downgrade() const;

    // Managed state. A second registration of a type is fatal.
    template <class T, class... Args>
    T& manage(Args&&... args) const {
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *value;
        manage_erased(typeid(T), std::move(value));
        return ref;
    }
    template <class T>
    T* try_state() const {
        return static_cast<T*>(find_erased(typeid(T)));
    }
    // Fatal when T is not managed.
    template <class T>
    T& state() const {
        return *static_cast<T*>(require_erased(typeid(T)));
    }

    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) const;
    std::shared_ptr<Window> get_window(std::string_view label) const;

    Result<std::shared_ptr<TrayIcon>> create_tray(TrayConfig config) const;
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const;

    // Events reach every listener of every page and every native listener; emit_to reaches
    // only the pages of one window. Delivery happens later, on the UI thread.
    void emit(std::string_view event, const Json& payload) const;
    void emit_to(std::string_view window_label, std::string_view event, const Json& payload) const;
    ListenerId listen(std::string event, std::function<void(const Json& payload)> callback) const;
    void unlisten(ListenerId id) const;

    // Ends the event loop with code after releasing what the facilities hold.
    void exit(int code) const;
    // Releases what the facilities hold, then starts the program anew and ends this process.
    void restart() const;
    // What exit does before the loop ends; the update facility runs it before the installer.
    void cleanup_before_exit() const;

    Runtime& runtime() const;
    // Runs fn on the UI thread.
    void dispatch(std::function<void()> fn) const;

    // The monitor whose full rectangle contains the point (physical pixels), if any.
    std::optional<MonitorRect> monitor_from_point(std::int32_t x, std::int32_t y) const;

    const Context& context() const;
    const std::vector<std::string>& start_arguments() const;

  private:
    friend class App;
    friend class AppCore;
    friend class WeakAppHandle;
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
    void* find_erased(std::type_index type) const;
    void* require_erased(std::type_index type) const;

    std::shared_ptr<AppCore> core_;
};

class WeakAppHandle {
  public:
    WeakAppHandle() = default;
    // The application while it lives; none once it has ended. Callable from any thread.
    std::optional<AppHandle> lock() const;

  private:
    friend class AppHandle;
    explicit WeakAppHandle(std::weak_ptr<AppCore> core) : core_(std::move(core)) {}

    std::weak_ptr<AppCore> core_;
};

// Answers true when the handler took the invoke (it may have moved it elsewhere); false lets
// the shell reject it as an unknown command.
using CommandHandler = std::function<bool(AppHandle& app, Invoke& invoke)>;
using WindowEventListener =
    std::function<void(AppHandle& app, Window& window, const WindowEvent& event)>;
using SetupHook = std::function<Status(AppHandle& app)>;
using SecondInstanceCallback =
    std::function<void(AppHandle& app, std::vector<std::string> args, std::string working_folder)>;

enum class RunEvent { ready, exit_requested, exit };
using RunEventHandler = std::function<void(AppHandle& app, RunEvent event)>;

class App {
  public:
    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
    AppHandle handle() const { return AppHandle(core_); }
    // Runs the event loop on the calling thread; answers the exit code once the loop has ended.
    int run(RunEventHandler handler);

  private:
    std::shared_ptr<AppCore> core_;
};

class AppBuilder {
  public:
    AppBuilder();
    ~AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;
    AppBuilder& operator=(AppBuilder&&) noexcept;

    AppBuilder& single_instance(SecondInstanceCallback callback);
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T, class... Args>
    AppBuilder& manage(Args&&... args) {
        add_state(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& on_window_event(WindowEventListener listener);
    AppBuilder& setup(SetupHook hook);

    // Builds on the backend linked into the program (GTK in the program, memory in tests).
    Result<App> build(Context context);
    Result<App> build(Context context, std::unique_ptr<Backend> backend);

  private:
    void add_state(std::type_index type, std::shared_ptr<void> value);
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The process facility: exit and relaunch, offered to pages only as entries that the
// permission check refuses.
std::unique_ptr<Plugin> process_plugin();

}  // namespace platform::shell
