#pragma once
// The value types the update facility shares with the shell's boundaries: errors as values,
// JSON, and raw bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"

namespace zr::update {

using platform::shell::Error;
using platform::shell::Json;
using platform::shell::make_error;
using platform::shell::Result;
using platform::shell::Status;

using Bytes = std::vector<std::uint8_t>;

// The error of the first failed result among several, if any.
template <class... Results>
std::optional<Error> first_error(const Results&... results) {
    std::optional<Error> error;
    static_cast<void>(((!error && !results.ok() ? (error = results.error(), 0) : 0), ...));
    return error;
}

}  // namespace zr::update
