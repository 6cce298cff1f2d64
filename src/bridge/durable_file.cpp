#include "bridge/durable_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "ownership/ownership.h"

namespace zr::bridge {
namespace {

namespace shell = platform::shell;

using platform::ownership::UniqueFd;

shell::Error system_error(int error = errno) {
    return shell::make_error(std::system_category().message(error));
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Whether `error` from flock says the file system has no locks to give (NFS without its lock
// service answers ENOLCK).
bool is_lockless(int error) {
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP;
}

// Tries for the lock until a try answers other than busy or one holder has kept it for `bound`,
// counted on the tries' clock from the first try, or from the last wait that saw the lock file
// closed, to the last try, every wait between them whole: 0, or the errno of the last try.
int take_lock(int fd, const std::filesystem::path& lock, const LockTries& tries,
              std::chrono::milliseconds bound) {
    auto start = tries.now();
    for (;;) {
        int error = tries.try_lock(fd);
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || tries.now() - start >= bound) {
            return error;
        }
        if (tries.wait(lock, tries.interval)) {
            start = tries.now();
        }
    }
}

// Open for writing, though nothing is written: an NFS client takes the lock as a POSIX one,
// and an exclusive one of those needs it. A lock file that this user may only read (another
// user's, as a run under sudo leaves one) is opened for reading, all that flock needs on a
// local disk. When there is none to read, the refusal to make one says what failed.
UniqueFd open_lock_file(const std::filesystem::path& lock) {
    UniqueFd file(::open(lock.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() >= 0 || errno != EACCES) {
        return file;
    }
    UniqueFd readable(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (readable.get() < 0) {
        errno = EACCES;
    }
    return readable;
}

}  // namespace

shell::Status write_new_file_synced(const std::filesystem::path& path, std::string_view text) {
    // A leftover goes first, whatever it is: a link is removed, not followed, and a file that
    // another name shares is left to that name.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return system_error();
    }
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return system_error();
    }
    if (!write_all(file.get(), text) || ::fsync(file.get()) != 0 || file.close() != 0) {
        return system_error();
    }
    return {};
}

shell::Status rename_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return system_error();
    }
    std::filesystem::path folder = to.parent_path();
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        static_cast<void>(::fsync(dir.get()));
    }
    return {};
}

int try_exclusive_flock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

bool wait_for_close(const std::filesystem::path& lock, std::chrono::milliseconds at_most) {
    UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    if (watch.get() < 0 || ::inotify_add_watch(watch.get(), lock.c_str(), IN_CLOSE) < 0) {
        std::this_thread::sleep_for(at_most);
        return false;
    }
    pollfd closed{watch.get(), POLLIN, 0};
    return ::poll(&closed, 1, static_cast<int>(at_most.count())) > 0;
}

shell::Status with_file_lock(const std::filesystem::path& lock, const LockTries& tries,
                             std::string_view busy, bool& gave_up,
                             const std::function<shell::Status()>& work) {
    UniqueFd file = open_lock_file(lock);
    if (file.get() < 0) {
        return system_error();
    }
    int error =
        take_lock(file.get(), lock, tries, gave_up ? std::chrono::milliseconds{0} : tries.bound);
    gave_up = error == EWOULDBLOCK;
    if (gave_up) {
        return shell::make_error(std::string(busy));
    }
    if (error != 0 && !is_lockless(error)) {
        return system_error(error);
    }
    // Without a lock to give, as on a file system before the lock: unguarded against another
    // saver. With the lock, closing the file releases it.
    return work();
}

}  // namespace zr::bridge
