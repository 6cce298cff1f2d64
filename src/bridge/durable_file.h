#pragma once
// Replacing a file so that a crash or power loss leaves either the old or the new text, and
// keeping writers in other processes from replacing it at the same time.

#include <chrono>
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

// How long a save waits for one holder to let go of the lock, and the longest wait between two
// tries.
inline constexpr std::chrono::milliseconds lock_wait_bound{2000};
inline constexpr std::chrono::milliseconds lock_try_interval{10};

// One try for an exclusive flock on `fd` that does not wait: 0, or the errno it failed with.
int try_exclusive_flock(int fd);
// Waits until a holder closes `lock` (as it does when it lets go), at most `at_most`: whether
// it was closed. A holder on another machine is not seen and waits out `at_most`.
bool wait_for_close(const std::filesystem::path& lock, std::chrono::milliseconds at_most);

// How with_file_lock tries for the lock; tests put their own calls in place of the system's.
struct LockTries {
    std::function<int(int fd)> try_lock = try_exclusive_flock;
    std::function<bool(const std::filesystem::path& lock, std::chrono::milliseconds at_most)> wait =
        wait_for_close;
    // The clock the wait is counted on.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    // How long one holder is waited for, and at most between two tries.
    std::chrono::milliseconds bound = lock_wait_bound;
    std::chrono::milliseconds interval = lock_try_interval;
};

// Runs `work` while this process holds an exclusive advisory lock (flock) on the file at
// `lock`, created when missing, opened for writing (for reading when this user may only read
// it), never written and left in place. Another holder is waited for up to `tries.bound`, the
// count starting anew whenever a holder lets go and the next takes the lock; past it `work`
// does not run, the error is `busy` and `gave_up` is set. While `gave_up` is set the lock is
// tried once, not waited for, and a held lock fails the call with `busy` at once; a try that
// finds it not held clears it. On a file system that refuses locks (an NFS home without its
// lock service) `work` runs without the lock. When the lock cannot be taken otherwise, `work`
// does not run and the error is the system's description of what failed.
platform::shell::Status with_file_lock(const std::filesystem::path& lock, const LockTries& tries,
                                       std::string_view busy, bool& gave_up,
                                       const std::function<platform::shell::Status()>& work);

}  // namespace zr::bridge
