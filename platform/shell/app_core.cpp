/*
 * Implements the shell core's shared logic: the invoke key, building an application from its
 * parts, routing page messages, managed state and events. Each page message is first checked
 * against the random invoke key, then against the permissions, and only then goes either to the
 * built-in shell commands or to the program's command handler. Events from any thread are queued
 * with the backend's dispatch and delivered later on the UI thread, first to page scripts and
 * then, when not targeted, to native listeners. Managed state and listeners each have their own
 * mutex, so lookups work from any thread.
 */
#include "shell/app_core.h"

#include <sys/random.h>

#include <array>
#include <cstdio>

#include "shell/fatal.h"

namespace platform::shell {
namespace {

constexpr std::string_view shell_command_separator = ":";

// A colon marks a shell command: "event:emit" is handled by the shell itself, while "save_file"
// goes to the program's command handler.
bool is_shell_command(std::string_view command) {
    return command.find(shell_command_separator) != std::string_view::npos;
}

std::string type_name(std::type_index type) {
    return type.name();
}

// Reads a string member of a shell command's arguments, or rejects the invoke.
const std::string* string_arg(const Json& args, const char* name, Invoke& invoke) {
    // When this rejects, the caller must stop, because the invoke already has its answer.
    if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
        invoke.reject(argument_error(invoke.command(), name, "expected a string"));
        return nullptr;
    }
    return args[name].get_ptr<const std::string*>();
}

}  // namespace

std::string random_invoke_key() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked for, so the loop keeps filling from where it
        // stopped; any negative result is fatal.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            fatal("the system's random source failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string key;
    for (unsigned char byte : bytes) {
        std::array<char, 3> digits{};
        // The buffer holds two digits plus the terminator, so each byte gives exactly two
        // characters (10 becomes "0a"), and 16 bytes give 32.
        std::snprintf(digits.data(), digits.size(), "%02x", byte);
        key += digits.data();
    }
    return key;
}

std::string event_dispatch_script(const std::string& event, const Json& payload) {
    // Dumping the event name as JSON turns it into a quoted, escaped script string. For event
    // "saved" with payload {"id":1} the script is
    // window.__SHELL__&&window.__SHELL__.event.__dispatch("saved",{"id":1}); the guard makes it do
    // nothing on a page without the bridge.
    return "window.__SHELL__&&window.__SHELL__.event.__dispatch(" + Json(event).dump() + "," +
           payload.dump() + ");";
}

AppCore::AppCore(Context context, std::unique_ptr<Backend> backend, AppParts parts)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      parts_(std::move(parts)),
      start_arguments_(backend_->start_arguments()),
      invoke_key_(random_invoke_key()) {
    // States given to the builder go through manage, so registering the same type twice on the
    // builder is fatal here.
    for (auto& [type, value] : parts_.states) {
        manage(type, std::move(value));
    }
    parts_.states.clear();
}

Status AppCore::initialize_plugins() {
    AppHandle app = handle();
    // Plugins start in the order they were added; the first failure is returned, and later plugins
    // are not initialized.
    for (auto& plugin : parts_.plugins) {
        if (Status status = plugin->initialize(app, context_); !status) {
            return status;
        }
    }
    return {};
}

void AppCore::run_setup() {
    if (!parts_.setup) {
        return;
    }
    AppHandle app = handle();
    if (Status status = parts_.setup(app); !status) {
        fatal("error while running the setup hook: " + status.error().message);
    }
}

void AppCore::notify_run_event(RunEvent event) {
    if (run_event_handler_) {
        AppHandle app = handle();
        run_event_handler_(app, event);
    }
}

void AppCore::handle_page_message(PageMessage message) {
    // The invoke is built first so that every rejection below answers the page through its reply.
    Invoke invoke(message.command, std::move(message.args), message.window_label,
                  std::move(message.reply), std::move(message.args_text));
    if (message.key != invoke_key_) {
        invoke.reject("the invoke key of this page is not valid");
        return;
    }
    bool shell_command = is_shell_command(invoke.command());
    bool allowed =
        context_.permissions.allows(invoke.command(), invoke.window_label(), message.local_origin);
    // A refused shell command is always rejected as not allowed, and so is a refused program
    // command from a foreign origin. A refused program command from the local origin falls through
    // and is reported below as "not found". A local page calling a refused "open" gets "command
    // open not found"; a foreign page gets "open not allowed on window "main" for a page of
    // another origin".
    if (!allowed && (shell_command || !message.local_origin)) {
        invoke.reject(invoke.command() + " not allowed on window \"" + invoke.window_label() +
                      "\"" + (message.local_origin ? "" : " for a page of another origin"));
        return;
    }
    if (shell_command) {
        run_shell_command(invoke);
        return;
    }
    AppHandle app = handle();
    // A handler that answers false, or a missing handler, also leads to "not found".
    if (!allowed || !parts_.command_handler || !parts_.command_handler(app, invoke)) {
        invoke.reject("command " + invoke.command() + " not found");
    }
}

void AppCore::run_shell_command(Invoke& invoke) {
    const Json& args = invoke.args();
    const std::string& command = invoke.command();
    if (command == "event:listen" || command == "event:unlisten") {
        // Page listeners live in the page; the command only passes the permission check.
        if (string_arg(args, "event", invoke) != nullptr) {
            invoke.resolve(nullptr);
        }
    } else if (command == "event:emit") {
        if (const std::string* event = string_arg(args, "event", invoke)) {
            emit(*event, args.value("payload", Json()), std::nullopt);
            invoke.resolve(nullptr);
        }
    } else if (command == "event:emit_to") {
        // The event is read only when the target was valid, so a missing target causes exactly one
        // rejection.
        const std::string* target = string_arg(args, "target", invoke);
        const std::string* event = target ? string_arg(args, "event", invoke) : nullptr;
        if (event != nullptr) {
            emit(*event, args.value("payload", Json()), *target);
            invoke.resolve(nullptr);
        }
    } else {
        invoke.reject("command " + command + " not found");
    }
}

void AppCore::deliver_window_event(Window& window, const WindowEvent& event) {
    AppHandle app = handle();
    for (auto& listener : parts_.window_listeners) {
        listener(app, window, event);
    }
}

void AppCore::deliver_second_instance(std::vector<std::string> args, std::string working_folder) {
    if (parts_.second_instance) {
        AppHandle app = handle();
        parts_.second_instance(app, std::move(args), std::move(working_folder));
    }
}

void AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(states_mutex_);
    // emplace keeps the first value and reports false for a type already present, which is fatal.
    if (!states_.emplace(type, std::move(value)).second) {
        fatal("state " + type_name(type) + " is already managed");
    }
}

void* AppCore::find_state(std::type_index type) {
    std::lock_guard lock(states_mutex_);
    auto found = states_.find(type);
    return found == states_.end() ? nullptr : found->second.get();
}

void AppCore::emit(std::string event, Json payload, std::optional<std::string> target) {
    backend_->dispatch(
        [self = shared_from_this(), event = std::move(event), payload = std::move(payload),
         target = std::move(target)] { self->deliver_event(event, payload, target); });
}

void AppCore::deliver_event(const std::string& event, const Json& payload,
                            const std::optional<std::string>& target) {
    std::string script = event_dispatch_script(event, payload);
    for (auto& window : windows_.all()) {
        if (!target || window->label() == *target) {
            // The result of each eval is discarded, so a page that fails to run the script does
            // not stop delivery to the others.
            static_cast<void>(window->eval(script));
        }
    }
    // Targeted events reach only pages, never native listeners.
    if (target) {
        return;
    }
    std::vector<std::function<void(const Json&)>> callbacks;
    {
        std::lock_guard lock(listeners_mutex_);
        for (auto& [id, listener] : listeners_) {
            if (listener.first == event) {
                callbacks.push_back(listener.second);
            }
        }
    }
    for (auto& callback : callbacks) {
        callback(payload);
    }
}

ListenerId AppCore::listen(std::string event, std::function<void(const Json&)> callback) {
    std::lock_guard lock(listeners_mutex_);
    // Ids start at 1 and only grow, and the map is ordered by id, so native listeners are called
    // in the order they registered.
    ListenerId id = next_listener_++;
    listeners_.emplace(id, std::make_pair(std::move(event), std::move(callback)));
    return id;
}

void AppCore::unlisten(ListenerId id) {
    std::lock_guard lock(listeners_mutex_);
    // Erasing an unknown or already removed id does nothing.
    listeners_.erase(id);
}

}  // namespace platform::shell
