/*
 * Implements the native commands that pages invoke. invoke_handler matches the invoke's name
 * against command_table and runs the handler on the UI thread. Each handler reads its arguments
 * and managed states in turn, rejecting the invoke at the first failure, and settles it once.
 * http_request moves the invoke into shared ownership and a runtime task, which holds the
 * application only weakly. load_prefs and build_http_client create the states that the handlers
 * later look up.
 */
#include "bridge/commands.h"

#include <array>
#include <memory>
#include <span>

#include "bridge/http_request.h"
#include "bridge/json_args.h"
#include "bridge/metadata.h"
#include "bridge/prefs_store.h"
#include "config/identity.h"
#include "shell/log.h"
#include "state/media.h"
#include "state/playing.h"
#include "windows/windows.h"

namespace zr::bridge {
namespace {

namespace media_controls = platform::media_controls;
using shell::AppHandle;
using shell::Invoke;
using shell::Json;

// Reads a text argument, or rejects the invoke with the shell's argument error.
std::optional<std::string> text_argument(Invoke& invoke, const char* name) {
    // On failure the invoke is rejected here, so callers only stop on nullopt and must not settle
    // it again.
    TextArgument argument = read_text_argument(invoke.args(), name);
    if (!argument.value) {
        invoke.reject(shell::argument_error(invoke.command(), name, argument.complaint));
    }
    return argument.value;
}

// Looks up a managed state, or rejects the invoke naming the command's parameter.
template <class T>
T* state_argument(AppHandle& app, Invoke& invoke, const char* parameter) {
    // try_state gives null when the state was never managed, for example Prefs after load_prefs
    // failed.
    T* state = app.try_state<T>();
    if (state == nullptr) {
        invoke.reject(shell::state_not_managed_error(invoke.command(), parameter));
    }
    return state;
}

void settle(Invoke& invoke, const shell::Status& status) {
    // A success resolves with JSON null; a failure rejects with the error's message.
    if (status) {
        invoke.resolve(nullptr);
    } else {
        invoke.reject(status.error().message);
    }
}

void prefs_get(AppHandle& app, Invoke& invoke) {
    auto key = text_argument(invoke, "key");
    // The lookup runs only when the key was read, so at most one step rejects and the invoke is
    // never settled twice.
    Prefs* prefs = key ? state_argument<Prefs>(app, invoke, "prefs") : nullptr;
    if (prefs == nullptr) {
        return;
    }
    auto value = prefs->get(*key);
    // A missing key resolves with JSON null rather than rejecting.
    invoke.resolve(value ? Json(*value) : Json(nullptr));
}

void prefs_set(AppHandle& app, Invoke& invoke) {
    auto key = text_argument(invoke, "key");
    auto value = key ? text_argument(invoke, "value") : std::nullopt;
    // Each step runs only if the one before it succeeded, so a null prefs covers every earlier
    // failure, each of which has already rejected.
    Prefs* prefs = value ? state_argument<Prefs>(app, invoke, "prefs") : nullptr;
    if (prefs == nullptr) {
        return;
    }
    settle(invoke, prefs->set(*key, *value));
}

// A field given twice in a record argument, told from the text the page sent (the parsed
// arguments have merged the two already).
std::optional<std::string> repeated_field_complaint(const Invoke& invoke, std::string_view argument,
                                                    std::span<const std::string_view> fields) {
    // Reads args_text, the raw text the page sent, because args() has already merged a field given
    // twice into one.
    auto field = find_repeated_field(invoke.args_text(), argument, fields);
    if (!field) {
        return std::nullopt;
    }
    return shell::argument_error(invoke.command(), argument, duplicate_field(*field));
}

std::optional<Metadata> metadata_argument(Invoke& invoke) {
    const Json& args = invoke.args();
    // Anything other than an object holding "meta" rejects with a missing-argument error.
    if (!args.is_object() || !args.contains("meta")) {
        invoke.reject(shell::argument_error(invoke.command(), "meta", missing_argument("meta")));
        return std::nullopt;
    }
    if (auto complaint = repeated_field_complaint(invoke, "meta", metadata_fields)) {
        invoke.reject(*complaint);
        return std::nullopt;
    }
    auto metadata = read_metadata(args.at("meta"));
    if (!metadata) {
        invoke.reject(shell::argument_error(invoke.command(), "meta", metadata.error().message));
        return std::nullopt;
    }
    return metadata.value();
}

void media_set_metadata(AppHandle& app, Invoke& invoke) {
    auto metadata = metadata_argument(invoke);
    state::Media* media = metadata ? state_argument<state::Media>(app, invoke, "media") : nullptr;
    if (media == nullptr) {
        return;
    }
    // The tooltip is set before the media lock, whether or not media controls exist; its status is
    // discarded and never changes the invoke's result.
    if (auto tray = app.tray_by_id(config::tray_id)) {
        static_cast<void>(tray->set_tooltip(tooltip_text(*metadata)));
    }
    settle(invoke, media->with_lock([&](auto& controls) -> shell::Status {
        // Without media controls the command still resolves as a success.
        if (!controls) {
            return {};
        }
        return controls->set_metadata(media_controls::Metadata{.title = metadata->title,
                                                               .album = metadata->album,
                                                               .artist = metadata->artist,
                                                               .cover_url = metadata->cover});
    }));
}

// Any other text, the empty string included, maps to stopped.
media_controls::Playback playback_for(const std::string& state) {
    if (state == "playing") {
        return media_controls::Playback::playing;
    }
    if (state == "paused") {
        return media_controls::Playback::paused;
    }
    return media_controls::Playback::stopped;
}

void media_set_state(AppHandle& app, Invoke& invoke) {
    auto reported = text_argument(invoke, "state");
    state::Media* media = reported ? state_argument<state::Media>(app, invoke, "media") : nullptr;
    // Both states are looked up in order. playing is null whenever any earlier step failed, so one
    // check guards them all.
    state::Playing* playing =
        media ? state_argument<state::Playing>(app, invoke, "playing") : nullptr;
    if (playing == nullptr) {
        return;
    }
    // The flag is stored before the controls are told, so it changes even when set_playback fails
    // or no controls exist.
    playing->value.store(*reported == "playing");
    settle(invoke, media->with_lock([&](auto& controls) -> shell::Status {
        return controls ? controls->set_playback(playback_for(*reported)) : shell::Status();
    }));
}

void open_main_window(AppHandle& app, Invoke& invoke) {
    shell::log_line("[tray] open window");
    windows::show_main_window(app);
    invoke.resolve(nullptr);
}

// Settles with the response record; runs on the client's thread, which holds no reference to
// the application, so the application may end while requests are under way.
HttpDone answer_with_record(std::shared_ptr<Invoke> invoke, bool blob) {
    // The lambda owns the shared invoke and keeps it alive until the client calls back; blob is
    // handed on to http_response_record.
    return [invoke = std::move(invoke), blob](HttpOutcome outcome) {
        if (!outcome) {
            invoke->reject(outcome.error().message);
            return;
        }
        invoke->resolve_ordered(http_response_record(std::move(outcome).value(), blob));
    };
}

// Holds its own copy of the client object, so the request can be sent after the strong application
// handle is gone.
struct PreparedRequest {
    HttpRequest request;
    HttpClient client;
};

// Reads `req` and finds the client. The application is held only while looking, never while
// the invoke settles: the last reference must not go on a thread of the runtime.
shell::Result<PreparedRequest> prepare_http_request(const shell::WeakAppHandle& app,
                                                    const Invoke& invoke) {
    const Json& args = invoke.args();
    if (!args.is_object() || !args.contains("req")) {
        return shell::make_error(
            shell::argument_error(invoke.command(), "req", missing_argument("req")));
    }
    if (auto complaint = repeated_field_complaint(invoke, "req", http_request_fields)) {
        return shell::make_error(*complaint);
    }
    auto request = read_http_request(args.at("req"));
    if (!request) {
        return shell::make_error(
            shell::argument_error(invoke.command(), "req", request.error().message));
    }
    // lock() gives a strong handle only while the application lives. It is released when this
    // function returns, before the request is sent.
    auto locked = app.lock();
    HttpClient* client = locked ? locked->try_state<HttpClient>() : nullptr;
    if (client == nullptr) {
        return shell::make_error(shell::state_not_managed_error(invoke.command(), "client"));
    }
    return PreparedRequest{std::move(request).value(), *client};
}

// The task of one http_request.
void run_http_request(const shell::WeakAppHandle& app, std::shared_ptr<Invoke> invoke) {
    // A failed preparation rejects with its message, and no request is sent.
    auto prepared = prepare_http_request(app, *invoke);
    if (!prepared) {
        invoke->reject(prepared.error().message);
        return;
    }
    const PreparedRequest& call = prepared.value();
    // The invoke moves into the callback, so this task no longer holds it once the send is
    // started.
    send_http_request(call.client, call.request,
                      answer_with_record(std::move(invoke), wants_blob(call.request)));
}

void http_request(AppHandle& app, Invoke& invoke) {
    // The invoke is moved out of the handler's reference into shared ownership, because the task
    // outlives this call.
    auto task_invoke = std::make_shared<Invoke>(std::move(invoke));
    // The task captures a weak handle, so a queued request does not keep the application alive.
    app.runtime().spawn(
        [weak = app.downgrade(), task_invoke] { run_http_request(weak, task_invoke); });
}

// Every native command of the program, once: invoke_handler dispatches by this table, and the
// permission table grants exactly its names.
constexpr auto command_table = std::to_array<Command>({
    {"prefs_get", &prefs_get},
    {"prefs_set", &prefs_set},
    {"media_set_metadata", &media_set_metadata},
    {"media_set_state", &media_set_state},
    {"open_main_window", &open_main_window},
    {"http_request", &http_request},
});

}  // namespace

std::span<const Command> commands() {
    return command_table;
}

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Command& command : command_table) {
        names.emplace_back(command.name);
    }
    return names;
}

bool invoke_handler(AppHandle& app, Invoke& invoke) {
    std::string_view name = invoke.command();
    for (const Command& command : command_table) {
        // Names match exactly, case included; comparing the sizes first rejects most names
        // cheaply.
        if (command.name.size() == name.size() && command.name == name) {
            // Runs the first match only; the table lists each name once.
            command.run(app, invoke);
            return true;
        }
    }
    return false;
}

shell::Status load_prefs(const AppHandle& app, const std::filesystem::path& config_dir,
                         std::string_view app_identifier) {
    // An empty folder or identifier fails before the disk is touched.
    if (config_dir.empty() || app_identifier.empty()) {
        return shell::make_error("the preferences folder is unknown");
    }
    auto file = open_prefs_file(config_dir / app_identifier);
    if (!file) {
        return file.error();
    }
    // Prefs is managed only after the file opens. A failed load therefore leaves prefs_get and
    // prefs_set rejecting with a state-not-managed error.
    app.manage<Prefs>(std::move(file.value().path), std::move(file.value().values));
    return {};
}

shell::Result<HttpClient> build_http_client(std::string_view pinned_certificate_pem) {
    HttpClientOptions options;
    options.user_agent = user_agent;
    // The PEM is copied into the options, so the caller's view need not outlive this call.
    options.extra_certificates = std::string(pinned_certificate_pem);
    return HttpClient::build(std::move(options));
}

}  // namespace zr::bridge
