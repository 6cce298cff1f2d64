#pragma once
// Replacing a file so that a crash or power loss leaves either the old or the new text.

#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace zr::bridge {

// Removes what is at `path` (a link itself, never its target), creates `path` as a new file of
// its own, writes `text` and flushes it to the disk. The error is the system's description of
// what failed.
platform::shell::Status write_new_file_synced(const std::filesystem::path& path,
                                              std::string_view text);

// Renames `from` over `to` and flushes the folder entry. The error is the system's
// description of a failed rename; a folder that cannot be flushed is not an error.
platform::shell::Status rename_synced(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

}  // namespace zr::bridge
