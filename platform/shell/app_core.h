#pragma once
// The backend-independent heart of the application, shared by the GTK and testing backends:
// managed state, windows and tray icons by name, the route of every page message (invoke key,
// permission check, shell command or program command) and event delivery.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"

namespace platform::shell {

// One message that a page sent through the invoke bridge.
struct PageMessage {
    std::string window_label{};
    bool local_origin = false;  // the sending frame is the top frame at the local origin
    std::string key{};          // the invoke key the page presented
    std::string command{};
    Json args{};
    Invoke::Reply reply{};
    std::string args_text{};  // the arguments as sent, before parsing
};

// Objects of one kind found by their name, from any thread.
template <class T>
class NamedRegistry {
  public:
    void add(const std::string& name, std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        objects_[name] = std::move(object);
    }
    std::shared_ptr<T> find(std::string_view name) {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(name);
        return found == objects_.end() ? nullptr : found->second;
    }
    std::vector<std::shared_ptr<T>> all() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<T>> list;
        for (auto& entry : objects_) {
            list.push_back(entry.second);
        }
        return list;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<T>, std::less<>> objects_;
};

struct AppParts {
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler command_handler;
    std::vector<WindowEventListener> window_listeners;
    SetupHook setup;
    SecondInstanceCallback second_instance;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
  public:
    AppCore(Context context, std::unique_ptr<Backend> backend, AppParts parts);
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    AppHandle handle() { return AppHandle(shared_from_this()); }
    Backend& backend() { return *backend_; }
    const Context& context() const { return context_; }
    Runtime& runtime() { return runtime_; }
    const std::string& invoke_key() const { return invoke_key_; }
    const std::vector<std::string>& start_arguments() const { return start_arguments_; }

    Status initialize_plugins();
    // Called by the backend once, on the UI thread, when the event loop is ready.
    void run_setup();
    void set_run_event_handler(RunEventHandler handler) { run_event_handler_ = std::move(handler); }
    void notify_run_event(RunEvent event);

    // UI thread: one message of a page.
    void handle_page_message(PageMessage message);
    // UI thread: a window event, handed to every listener in order.
    void deliver_window_event(Window& window, const WindowEvent& event);
    // UI thread: another start of the program handed over its arguments.
    void deliver_second_instance(std::vector<std::string> args, std::string working_folder);

    void manage(std::type_index type, std::shared_ptr<void> value);
    void* find_state(std::type_index type);

    NamedRegistry<Window>& windows() { return windows_; }
    NamedRegistry<TrayIcon>& trays() { return trays_; }

    // Any thread. Delivery happens on the UI thread.
    void emit(std::string event, Json payload, std::optional<std::string> target);
    ListenerId listen(std::string event, std::function<void(const Json&)> callback);
    void unlisten(ListenerId id);

  private:
    void run_shell_command(Invoke& invoke);
    void deliver_event(const std::string& event, const Json& payload,
                       const std::optional<std::string>& target);

    Context context_;
    std::unique_ptr<Backend> backend_;
    AppParts parts_;
    std::vector<std::string> start_arguments_;
    std::string invoke_key_;
    RunEventHandler run_event_handler_;
    Runtime runtime_;

    std::mutex states_mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;

    NamedRegistry<Window> windows_;
    NamedRegistry<TrayIcon> trays_;

    std::mutex listeners_mutex_;
    ListenerId next_listener_ = 1;
    std::map<ListenerId, std::pair<std::string, std::function<void(const Json&)>>> listeners_;
};

// The script that hands an event to the page's listeners.
std::string event_dispatch_script(const std::string& event, const Json& payload);

// 16 bytes of the system's random source, as 32 hexadecimal digits.
std::string random_invoke_key();

}  // namespace platform::shell
