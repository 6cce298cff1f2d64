#pragma once
// The HTTP grammar the command checks before anything is sent.

#include <string>
#include <string_view>

namespace zr::bridge {

// Upper case by the full Unicode mapping, as far as it matters for an HTTP token: ASCII letters,
// and the characters whose full upper case is all ASCII (ß, ı, ſ and the Latin ligatures
// ﬀ to ﬆ, as in SpecialCasing.txt). Every other character is kept as it is; since its upper
// case is never ASCII, the token check refuses it either way.
std::string upper_case_method(std::string_view method);

// A non-empty run of HTTP token characters (RFC 9110, section 5.6.2).
bool is_token(std::string_view text);

// Visible ASCII, space, tab and bytes from 0x80 on; no other control character.
bool is_header_value(std::string_view text);

}  // namespace zr::bridge
