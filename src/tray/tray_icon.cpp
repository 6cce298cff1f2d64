/*
 * Builds the single tray icon from the embedded picture, the program's tray id, its display name
 * and the menu. It wires menu selections and icon clicks to their handlers. The id and the tooltip
 * come from two small builder functions applied in turn, and every failure comes back as a Status.
 */
#include "tray/tray_icon.h"

#include "config/identity.h"
#include "embedded/tray_png.h"
#include "shell/image.h"
#include "tray/tray_menu.h"
#include "windows/mini_window.h"

namespace zr::tray {

namespace shell = platform::shell;

shell::TrayConfig tray_builder_default_id() {
    shell::TrayConfig builder;
    builder.id = std::string(config::tray_id);
    return builder;
}

shell::TrayConfig tray_builder_default_tooltip(shell::TrayConfig builder) {
    builder.tooltip = std::string(config::display_name);
    return builder;
}

std::string_view tray_picture() {
    return zr::embedded::tray_png();
}

shell::Status build_tray_icon(const shell::AppHandle& app, shell::Menu menu,
                              std::string_view picture) {
    // An empty picture means none was embedded; this is reported before decoding is tried.
    if (picture.empty()) {
        return shell::make_error("the tray picture is not built into this program");
    }
    auto image = shell::decode_png(picture);
    if (!image) {
        return shell::make_error("the tray picture cannot be decoded: " + image.error().message);
    }
    shell::TrayConfig builder = tray_builder_default_tooltip(tray_builder_default_id());
    builder.icon = std::move(image).value();
    // The picture is shown in its own colours, not as a template image.
    builder.icon_is_template = false;
    builder.menu = std::move(menu);
    // Left clicks go to the icon handler instead of opening the menu.
    builder.menu_on_left_click = false;
    builder.on_menu_event = handle_tray_menu_event;
    builder.on_icon_event = windows::handle_tray_icon_click;
    auto icon = app.create_tray(std::move(builder));
    // Only a failure is passed on; the shell keeps the created icon under the tray id, where
    // tray_by_id finds it later.
    if (!icon) {
        return icon.error();
    }
    return {};
}

}  // namespace zr::tray
