#pragma once
// Objects are key-sorted maps, as the program's records need.

#include <nlohmann/json.hpp>

namespace platform::shell {
using Json = nlohmann::json;
}  // namespace platform::shell
