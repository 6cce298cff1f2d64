/*
 * Builds the scripts that a window injects and installs them into its content manager.
 * bridge_script splices this run's invoke key into the embedded bridge. page_scripts puts the
 * bridge in order with the other embedded scripts and an optional window script.
 * install_page_scripts adds the relay in the shell's world ahead of all of them, each limited to
 * top frames at the local origin and run at document start.
 */
#include "shell/gtk/page_scripts.h"

#include <array>

#include "embedded/shell_invoke_relay_js.h"
#include "embedded/shell_process_entry_js.h"
#include "embedded/shell_shell_bridge_js.h"
#include "embedded/shell_updater_entry_js.h"
#include "ownership/ownership.h"
#include "shell/context.h"
#include "shell/fatal.h"
#include "shell/gtk/media_sources_webkit_bug_146351.h"

namespace platform::shell::gtk {
namespace {

constexpr std::string_view key_marker = "@SHELL_INVOKE_KEY@";

}  // namespace

std::string bridge_script(std::string_view invoke_key) {
    std::string script(zr::embedded::shell_shell_bridge_js());
    std::size_t at = script.find(key_marker);
    // Checks both that the marker is present and that a second search from just past it finds
    // nothing.
    if (at == std::string::npos || script.find(key_marker, at + 1) != std::string::npos) {
        fatal("the shell's bridge script has no single invoke key marker");
    }
    script.replace(at, key_marker.size(), invoke_key);
    return script;
}

std::vector<std::string> page_scripts(std::string_view invoke_key,
                                      const std::optional<std::string>& initialization_script) {
    std::vector<std::string> scripts = {
        bridge_script(invoke_key),
        std::string(zr::embedded::shell_process_entry_js()),
        std::string(zr::embedded::shell_updater_entry_js()),
        std::string(media_sources_workaround_script()),
    };
    if (initialization_script) {
        scripts.push_back(*initialization_script);
    }
    return scripts;
}

void install_page_scripts(WebKitUserContentManager* manager,
                          const std::vector<std::string>& scripts) {
    // The pattern matches every path under the local origin, and the allow list ends in a null
    // entry as WebKit expects.
    std::string pattern = std::string(local_origin) + "/*";
    std::array<const char*, 2> allow_list = {pattern.c_str(), nullptr};
    auto add = [&](WebKitUserScript* script) {
        // This wrapper releases our reference to the new script once it has been added.
        ownership::Owned<WebKitUserScript, webkit_user_script_unref> owned(script);
        webkit_user_content_manager_add_script(manager, owned.get());
    };
    const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    // First, so that it listens before anything of the page can invoke.
    std::string relay(zr::embedded::shell_invoke_relay_js());
    add(webkit_user_script_new_for_world(relay.c_str(), frames, start, invoke_world_name,
                                         allow_list.data(), nullptr));
    // The scripts are added in vector order after the relay, which is the order in which they run.
    for (const std::string& source : scripts) {
        add(webkit_user_script_new(source.c_str(), frames, start, allow_list.data(), nullptr));
    }
}

}  // namespace platform::shell::gtk
