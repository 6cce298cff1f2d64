/*
 * Fills the main window's configuration: label, page, title, sizes, background colour, throttling
 * off and the desktop shim as its initialization script.
 */
#include "app/windows.h"

#include "bridge/desktop_shim.h"
#include "tray/windows.h"

namespace zr::app {

shell::WindowConfig& window_builder_default_title(shell::WindowConfig& builder) {
    builder.title = display_name;
    return builder;
}

shell::WindowConfig main_window_config() {
    shell::WindowConfig config;
    config.label = tray::main_label;
    config.page = "index.html";
    window_builder_default_title(config);
    config.inner_size = {430, 900};
    config.min_inner_size = shell::LogicalSize{360, 640};
    // An alpha of 0xFF makes the background fully opaque.
    config.background = shell::Rgba{0xD4, 0x20, 0x2E, 0xFF};
    config.background_throttling = false;
    config.initialization_script = std::string(zr::embedded::desktop_shim());
    return config;
}

}  // namespace zr::app
