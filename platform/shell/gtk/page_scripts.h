#pragma once
// What the shell installs in the pages of its windows: the bridge with this run's invoke key,
// the process and update entries, the media workaround, then the window's own initialization
// script. All run at document start in the top frame of pages at the local origin only.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell::gtk {

// The name under which pages reach the invoke bridge: window.webkit.messageHandlers.<name>.
inline constexpr const char* invoke_channel_name = "zentrovaShell";

// The bridge script with the key in place of its marker; fatal when the marker is not there
// exactly once (a broken build).
std::string bridge_script(std::string_view invoke_key);

// The scripts in the order in which they run.
std::vector<std::string> page_scripts(std::string_view invoke_key,
                                      const std::optional<std::string>& initialization_script);

// Adds the scripts to manager.
void install_page_scripts(WebKitUserContentManager* manager,
                          const std::vector<std::string>& scripts);

}  // namespace platform::shell::gtk
