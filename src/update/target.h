#pragma once
// The platform of the running build, as update manifests name it.

#include <string_view>

namespace zr::update {

#if defined(_WIN32)
inline constexpr std::string_view build_target = "windows";
#elif defined(__linux__)
inline constexpr std::string_view build_target = "linux";
#else
#error "no update target for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view build_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view build_arch = "aarch64";
#else
#error "no update architecture for this processor"
#endif

// Fixed when the program is packaged; an unpackaged build does not know its installer.
#ifndef ZR_INSTALLER_KIND
#define ZR_INSTALLER_KIND "unknown"
#endif
inline constexpr std::string_view build_installer_kind = ZR_INSTALLER_KIND;

}  // namespace zr::update
