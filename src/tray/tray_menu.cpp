/*
 * Describes the tray menu and routes its selections: the window and quit items are handled here,
 * and the playback items become media-action events.
 */
#include "tray/tray_menu.h"

#include "media/media_action.h"
#include "windows/windows.h"

namespace zr::tray {

platform::shell::Menu build_tray_menu() {
    platform::shell::Menu menu;
    // The first three ids double as the action names sent to the main page; the separator has an
    // empty id, which the handler ignores.
    menu.items = {
        {"toggle", "Play / Pause"}, {"next", "Nächster Sender"}, {"previous", "Vorheriger Sender"},
        {"", "", true, true},       {"open", "Fenster öffnen"},  {"quit", "ZENTROVA Radio beenden"},
    };
    return menu;
}

void handle_tray_menu_event(platform::shell::AppHandle& app, const std::string& id) {
    if (id == "open") {
        windows::show_main_window(app);
    } else if (id == "quit") {
        app.exit(0);
    } else if (id == "toggle" || id == "next" || id == "previous") {
        media::emit_media_action(app, id);
    }
}

}  // namespace zr::tray
