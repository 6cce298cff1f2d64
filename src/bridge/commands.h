#pragma once
// The program's native commands, the load of the preferences store and the shared HTTP client
// with the program's settings.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/http_client.h"
#include "shell/app.h"
#include "shell/context.h"

namespace zr::bridge {

namespace shell = platform::shell;

inline constexpr std::string_view user_agent = "ZENTROVA-Radio-Desktop";

// One native command: the name pages invoke it by and what runs it, on the UI thread. A command
// that waits for the network (http_request) moves its invoke whole into a task on the runtime.
struct Command {
    std::string_view name;
    void (*run)(shell::AppHandle& app, shell::Invoke& invoke);
};

// The table of the program's commands, each once.
std::span<const Command> commands();
// Their names, in the table's order.
std::vector<std::string> command_names();

// Runs the command of the table that the invoke names; any other name is not handled (false).
bool invoke_handler(shell::AppHandle& app, shell::Invoke& invoke);

// Creates config_dir/app_identifier with its parents, reads prefs.json and manages Prefs.
// Fails only when the folder is unknown or cannot be created.
shell::Status load_prefs(const shell::AppHandle& app, const std::filesystem::path& config_dir,
                         std::string_view app_identifier);

// The one client of every http_request: the program's user agent, the proxies of the
// environment and, in development builds, the pinned certificate (PEM; empty for none).
shell::Result<HttpClient> build_http_client(std::string_view pinned_certificate_pem);

}  // namespace zr::bridge
