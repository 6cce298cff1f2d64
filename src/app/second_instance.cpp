/*
 * Answers a second start of the program by showing the main window.
 */
#include "app/second_instance.h"

#include "windows/windows.h"

namespace zr::app {

void on_second_instance(platform::shell::AppHandle& app, std::vector<std::string>, std::string) {
    windows::show_main_window(app);
}

}  // namespace zr::app
