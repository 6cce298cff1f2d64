#pragma once
// The program's six commands, the load of the preferences store and the shared HTTP client
// with the program's settings.

#include <filesystem>
#include <string_view>

#include "bridge/http_client.h"
#include "shell/app.h"
#include "shell/context.h"

namespace zr::bridge {

namespace shell = platform::shell;

inline constexpr std::string_view user_agent = "ZENTROVA-Radio-Desktop";

// prefs_get, prefs_set, media_set_metadata, media_set_state and open_main_window run to their
// end here, on the UI thread; http_request is moved whole into a task on the runtime. Any other
// name is not handled (false).
bool invoke_handler(shell::AppHandle& app, shell::Invoke& invoke);

// Creates config_dir/app_identifier with its parents, reads prefs.json and manages Prefs.
// Fails only when the folder is unknown or cannot be created.
shell::Status load_prefs(const shell::AppHandle& app, const std::filesystem::path& config_dir,
                         std::string_view app_identifier);

// The one client of every http_request: the program's user agent, the proxies of the
// environment and, in development builds, the pinned certificate (PEM; empty for none).
shell::Result<HttpClient> build_http_client(std::string_view pinned_certificate_pem);

}  // namespace zr::bridge
