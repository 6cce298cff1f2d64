#include "shell/json_reader.h"

namespace platform::shell {

std::optional<std::string> nesting_complaint(std::string_view text) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t column = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > json_nesting_limit) {
                return "recursion limit exceeded at line " + std::to_string(line) + " column " +
                       std::to_string(column);
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

Json read_json(std::string_view text) {
    if (nesting_complaint(text)) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(text, nullptr, false);
}

}  // namespace platform::shell
