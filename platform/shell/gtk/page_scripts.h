#pragma once
// What the shell installs in the pages of its windows: the relay to the message handler in a
// script world of its own, then the bridge with this run's invoke key, the process and update
// entries, the media workaround and the window's own initialization script in the page's world.
// All run at document start in the top frame of pages at the local origin only.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell::gtk {

// The name under which the shell's relay reaches the invoke bridge:
// window.webkit.messageHandlers.<name>, in the script world below only.
inline constexpr const char* invoke_channel_name = "zentrovaShell";

// The script world of the shell's relay (invoke_relay.js), the only script there. Page scripts
// run in the page's own world and never see the message handler.
inline constexpr const char* invoke_world_name = "zentrova-shell";

// The bridge script with the key in place of its marker; fatal when the marker is not there
// exactly once (a broken build).
std::string bridge_script(std::string_view invoke_key);

// The scripts in the order in which they run.
std::vector<std::string> page_scripts(std::string_view invoke_key,
                                      const std::optional<std::string>& initialization_script);

// Adds the shell's relay in its own world, then the scripts, to manager.
void install_page_scripts(WebKitUserContentManager* manager,
                          const std::vector<std::string>& scripts);

}  // namespace platform::shell::gtk
