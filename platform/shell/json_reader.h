#pragma once
// Reading JSON from outside: pages' messages and servers' answers. Nesting is bounded, and the
// bound is checked on the text before any reader that recurses sees the document.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace platform::shell {

// Arrays and objects may nest this deep; one level more is refused.
inline constexpr std::size_t json_nesting_limit = 128;

// "recursion limit exceeded at line L column C", naming the bracket that opens the level past
// the limit, or nothing when the text nests no deeper. The text need not be valid JSON: only
// brackets outside strings count.
std::optional<std::string> nesting_complaint(std::string_view text);

// The document of `text`; a discarded value for text that is not one JSON document or that
// nests deeper than the limit.
Json read_json(std::string_view text);

}  // namespace platform::shell
