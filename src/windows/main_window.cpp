#include "windows/main_window.h"

#include "embedded/desktop_shim.h"
#include "windows/windows.h"

namespace zr::windows {

shell::WindowConfig main_window_config() {
    shell::WindowConfig config;
    config.label = main_label;
    config.page = "index.html";
    window_builder_default_title(config);
    config.inner_size = {430, 900};
    config.min_inner_size = shell::LogicalSize{360, 640};
    config.background = shell::Rgba{0xD4, 0x20, 0x2E, 0xFF};
    config.background_throttling = false;
    config.initialization_script = std::string(zr::embedded::desktop_shim());
    return config;
}

}  // namespace zr::windows
