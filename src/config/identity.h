#pragma once
// Who the program is: the names it shows and goes by, fixed in the source.

#include <string_view>

namespace zr::config {

inline constexpr std::string_view display_name = "ZENTROVA Radio";
inline constexpr std::string_view app_version = "2.11.261020";
inline constexpr std::string_view package_name = "zentrova-radio";
inline constexpr std::string_view authors = "";
inline constexpr std::string_view description = "";

// The id of the program's one tray icon, by which every part finds it.
inline constexpr std::string_view tray_id = "zentrova";

}  // namespace zr::config
