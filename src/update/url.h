#pragma once
// Reading an address the way every request of the updater does.

#include <string>
#include <string_view>

#include "update/result.h"

namespace zr::update {

// The scheme (lower case) of an absolute address; no scheme is guessed.
Result<std::string> url_scheme(std::string_view text);

}  // namespace zr::update
