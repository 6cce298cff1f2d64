#pragma once
// Replacing a file so that a crash or power loss leaves either the old or the new text, and
// keeping writers in other processes from replacing it at the same time.

#include <filesystem>
#include <functional>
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

// Runs `work` while this process holds an exclusive advisory lock (flock) on the file at
// `lock`, created when missing and left in place; another holder of the lock waits until it
// ends. When the lock cannot be taken, `work` does not run and the error is the system's
// description of what failed.
platform::shell::Status with_file_lock(const std::filesystem::path& lock,
                                       const std::function<platform::shell::Status()>& work);

}  // namespace zr::bridge
