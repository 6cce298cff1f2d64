#pragma once

#include <string_view>

#include "shell/geometry.h"
#include "shell/result.h"

namespace platform::shell {

// Decodes a PNG file into 8-bit RGBA rows. Any malformed input gives an error, never a crash.
Result<Image> decode_png(std::string_view bytes);

}  // namespace platform::shell
