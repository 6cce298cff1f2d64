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

// Where a text first opens a level of arrays and objects beyond a limit: the bracket's offset
// and its line and column (both from 1).
struct NestingExcess {
    std::size_t offset;
    std::size_t line;
    std::size_t column;
};

// The first bracket that opens a level beyond `limit`, or nothing when the text nests no deeper.
// One pass, nothing allocated; the text need not be valid JSON: only brackets outside strings
// count.
std::optional<NestingExcess> nesting_beyond(std::string_view text, std::size_t limit);

// "recursion limit exceeded at line L column C", naming the bracket that opens the level past
// `json_nesting_limit`, or nothing when the text nests no deeper.
std::optional<std::string> nesting_complaint(std::string_view text);

// The document of `text`; a discarded value for text that is not one JSON document or that
// nests deeper than the limit.
Json read_json(std::string_view text);

}  // namespace platform::shell
