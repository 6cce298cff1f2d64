#pragma once
// Status texts such as "404 Not Found".

#include <string>
#include <string_view>

namespace zr::update {

// The standard reason phrase of a code; empty for a code without one.
std::string_view standard_reason_phrase(long code);

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n" gives "Not Found"); empty
// when the line has none, as in HTTP/2.
std::string reason_phrase_of(std::string_view status_line);

// The code followed by the server's reason phrase, or the standard one when it sent none.
std::string status_text(long code, std::string_view reason);

}  // namespace zr::update
