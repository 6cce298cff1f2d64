/*
 * Builds the main window's configuration: shared defaults for index.html plus a minimum size, a
 * fixed background, no background throttling and the embedded desktop shim.
 */
#include "windows/main_window.h"

#include "embedded/desktop_shim.h"
#include "windows/windows.h"

namespace zr::windows {

shell::WindowConfig main_window_config() {
    shell::WindowConfig config = window_config(main_label, "index.html", {430, 900});
    config.min_inner_size = shell::LogicalSize{360, 640};
    config.background = shell::Rgba{0xD4, 0x20, 0x2E, 0xFF};
    config.background_throttling = false;
    config.initialization_script = std::string(zr::embedded::desktop_shim());
    return config;
}

}  // namespace zr::windows
