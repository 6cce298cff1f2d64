/*
 * Bounds JSON nesting by scanning the text before any parser sees it. nesting_beyond counts
 * brackets outside strings, nesting_complaint words the first excess, and read_json refuses such
 * text before parsing.
 */
#include "shell/json_reader.h"

namespace platform::shell {

std::optional<NestingExcess> nesting_beyond(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t line = 1;
    std::size_t column = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        // Columns count bytes; a line feed resets the column to 0, so the next byte is column 1.
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (in_string) {
            // A string ends only at a quote not preceded by an unescaped backslash, so \" stays
            // inside it and \\" ends it.
            in_string = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return NestingExcess{at, line, column};
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<std::string> nesting_complaint(std::string_view text) {
    auto excess = nesting_beyond(text, json_nesting_limit);
    if (!excess) {
        return std::nullopt;
    }
    return "recursion limit exceeded at line " + std::to_string(excess->line) + " column " +
           std::to_string(excess->column);
}

// The nesting check comes first, so a deep document never reaches the parser.
Json read_json(std::string_view text) {
    if (nesting_complaint(text)) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(text, nullptr, false);
}

}  // namespace platform::shell
