#pragma once
// The one road of every remote command (tray menu, mini page, system media controls) to the
// main page: the event "media-action" with an action name.

#include <string_view>

#include "shell/app.h"

namespace zr::media {

inline constexpr std::string_view media_action_event = "media-action";

// Emits "media-action" with the name as a JSON string to every page and native listener.
// Callable from any thread; the name is not checked.
void emit_media_action(const platform::shell::AppHandle& app, std::string_view action);

}  // namespace zr::media
