// Built by the include check: a part of the update task that reaches for the tray's menu.
#include "tray/tray_menu.h"

namespace zr::update {

platform::shell::Menu menu_of_the_tray() {
    return tray::build_tray_menu();
}

}  // namespace zr::update
