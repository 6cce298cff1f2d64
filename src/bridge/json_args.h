#pragma once
// The JSON reader's complaints about command arguments, and the checks that need the raw
// argument text.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace zr::bridge {

using platform::shell::Json;

// How a value that did not fit is named: "integer `5`", "string \"x\"", "map", "sequence".
std::string describe_value(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
// A command argument that is not there at all.
std::string missing_argument(std::string_view name);
std::string duplicate_field(std::string_view field);

// For a record read from a JSON array of `fields` elements: the complaint when the length is
// wrong (fewer: "{record} with {n} elements"; more: "fewer elements in array"), else nothing.
std::optional<std::string> tuple_length_complaint(std::size_t length, std::size_t fields,
                                                  std::string_view record);

// For a record read from an object or from an array of `fields` elements: the complaint when
// `value` is neither, else nothing.
std::optional<std::string> record_complaint(const Json& value, std::size_t fields,
                                            std::string_view record);

// A field that may be text or null (absent); the complaint when it is neither.
std::optional<std::string> read_nullable_text(const Json& value, std::optional<std::string>& field);

// A text argument of a command; the complaint names what was wrong.
struct TextArgument {
    std::optional<std::string> value;
    std::string complaint;
};
TextArgument read_text_argument(const Json& args, const std::string& name);

// A parsed object has already merged repeated keys, so repeated fields are found on the text:
// the first of `fields` that occurs twice in the object given as argument `argument` of the
// arguments text `args_text`. Text that does not parse gives nothing.
std::optional<std::string> find_repeated_field(std::string_view args_text,
                                               std::string_view argument,
                                               std::span<const std::string_view> fields);

}  // namespace zr::bridge
