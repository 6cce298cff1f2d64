#pragma once

#include <filesystem>

namespace platform::shell {

// The user's configuration folder (XDG_CONFIG_HOME, else ~/.config), where the program keeps
// the folder of its preferences.
std::filesystem::path user_config_folder();

}  // namespace platform::shell
