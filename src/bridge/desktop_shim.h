#pragma once
// The desktop shim, configured with the web host at build time; the setup step injects it into
// the window "main".

#include <string_view>

namespace zr::embedded {

std::string_view desktop_shim();

}  // namespace zr::embedded
