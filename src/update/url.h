#pragma once
// Reading an address the way every request of the updater does.

#include <string>
#include <string_view>

#include "update/result.h"

namespace zr::update {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;
};

// An absolute address with a scheme; no scheme is guessed.
Result<UrlParts> parse_url(std::string_view text);

}  // namespace zr::update
