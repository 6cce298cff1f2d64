/*
 * Turns an HTTP status into display text such as "404 Not Found". A constant table sorted by code
 * maps each listed code to its standard phrase, and lookups use binary search on it.
 * reason_phrase_of takes the server's own phrase out of a raw status line. status_text prefers
 * that phrase, then falls back to the table, and otherwise shows the bare code. The functions
 * share nothing but the constant table and can be called in any order.
 */
#include "update/http_status.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zr::update {
namespace {

// Sorted by code.
constexpr std::pair<long, std::string_view> reason_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Strips spaces, tabs, CR and LF from both ends, so a phrase passed with its line ending, as in
// "Not Found\r\n", yields "Not Found".
std::string_view trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // An empty or all-whitespace view returns empty here, before find_last_not_of could give npos
    // and produce a bogus length.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string_view standard_reason_phrase(long code) {
    // Binary search relies on the table staying sorted by code; an entry added out of order can
    // make a listed code look absent.
    auto found =
        std::lower_bound(std::begin(reason_phrases), std::end(reason_phrases), code,
                         [](const auto& entry, long value) { return entry.first < value; });
    // lower_bound gives the first entry not below code, so an unlisted code needs the equality
    // test: 306 lands on 307 and yields an empty view, and any code above 511 reaches the end and
    // does the same.
    return found != std::end(reason_phrases) && found->first == code ? found->second
                                                                     : std::string_view();
}

std::string reason_phrase_of(std::string_view status_line) {
    // "HTTP/1.1" SP code SP reason
    std::size_t code_start = status_line.find(' ');
    // Without the "HTTP/" prefix or without any space, including an empty line, there is no
    // phrase.
    if (status_line.substr(0, 5) != "HTTP/" || code_start == std::string_view::npos) {
        return {};
    }
    // The reason starts after the second space: "HTTP/2 200" has none and gives no phrase, while
    // "HTTP/1.1 404 Not Found\r\n" gives "Not Found" once trimmed.
    std::size_t reason_start = status_line.find(' ', code_start + 1);
    if (reason_start == std::string_view::npos) {
        return {};
    }
    // Copied into a std::string so the result does not point into the caller's buffer.
    return std::string(trim(status_line.substr(reason_start + 1)));
}

std::string status_text(long code, std::string_view reason) {
    // A phrase the server sent wins even when it differs from the table's.
    std::string_view phrase = reason.empty() ? standard_reason_phrase(code) : reason;
    // Example: 404 with no reason gives "404 Not Found"; 299 with no reason has no table entry and
    // gives just "299".
    return phrase.empty() ? std::to_string(code) : std::to_string(code) + ' ' + std::string(phrase);
}

}  // namespace zr::update
