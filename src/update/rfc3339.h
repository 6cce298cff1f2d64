#pragma once

#include <string_view>

namespace zr::update {

// A full RFC 3339 date-time: 2024-05-01T12:30:00Z, with optional fractional seconds and a
// numeric offset; the letters T and Z in either case; field ranges checked, leap years included.
bool is_rfc3339(std::string_view text);

}  // namespace zr::update
