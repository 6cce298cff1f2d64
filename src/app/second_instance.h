#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace zr::app {

// Another start of the program handed over: bring the main window back. Its arguments and
// working folder are ignored, whatever they are.
void on_second_instance(platform::shell::AppHandle& app, std::vector<std::string> args,
                        std::string working_folder);

}  // namespace zr::app
