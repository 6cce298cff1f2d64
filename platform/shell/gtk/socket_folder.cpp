#include "shell/gtk/socket_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::shell::gtk {
namespace {

using ownership::CharPtr;
using ownership::UniqueFd;

constexpr const char* runtime_folder_variable = "XDG_RUNTIME_DIR";
constexpr std::string_view unique_part = "XXXXXX";

using DirPtr = ownership::Owned<DIR, closedir>;

std::string join(std::string_view folder, std::string_view name) {
    CharPtr path(g_build_filename(std::string(folder).c_str(), std::string(name).c_str(), nullptr));
    return path.get();
}

void remove_folder(const std::string& folder, const std::string& socket) noexcept {
    g_unlink(socket.c_str());
    g_rmdir(folder.c_str());
}

// The socket folders that this process made and has not removed, each with its socket.
class LiveFolders {
  public:
    void add(const std::string& folder, const std::string& socket) {
        std::lock_guard lock(mutex_);
        folders_.insert_or_assign(folder, socket);
    }
    void remove(const std::string& folder) {
        std::lock_guard lock(mutex_);
        if (auto it = folders_.find(folder); it != folders_.end()) {
            remove_folder(it->first, it->second);
            folders_.erase(it);
        }
    }
    void remove_all() {
        std::lock_guard lock(mutex_);
        for (const auto& [folder, socket] : folders_) {
            remove_folder(folder, socket);
        }
        folders_.clear();
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> folders_;
};

// Those still here when the process ends, through exit() or quick_exit(), go then: the
// handlers run before the value itself goes, which was made before they were registered.
LiveFolders& live_folders() {
    static LiveFolders folders;
    static const bool removed_at_the_end = [] {
        return std::atexit(remove_socket_folders_of_this_process) == 0 &&
               std::at_quick_exit(remove_socket_folders_of_this_process) == 0;
    }();
    static_cast<void>(removed_at_the_end);
    return folders;
}

// Where socket folders are made, in order: the user's runtime folder when it is set, then the
// temporary folder.
std::vector<std::string> socket_folder_bases() {
    std::vector<std::string> bases;
    const char* runtime = g_getenv(runtime_folder_variable);
    if (runtime != nullptr && *runtime != '\0') {
        bases.emplace_back(runtime);
    }
    std::string temporary = g_get_tmp_dir();
    if (std::find(bases.begin(), bases.end(), temporary) == bases.end()) {
        bases.push_back(std::move(temporary));
    }
    return bases;
}

// A lock on the folder for as long as the answer lives; none where the file system has no locks.
UniqueFd lock_folder(const std::string& folder) {
    UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle && ::flock(handle.get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    return handle;
}

bool refuses_connections(const std::string& socket) {
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    if (socket.size() >= sizeof where.sun_path) {
        return false;
    }
    std::memcpy(where.sun_path, socket.c_str(), socket.size());
    UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    return peer &&
           ::connect(peer.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 &&
           errno == ECONNREFUSED;
}

bool owned_by_this_user(const struct stat& info) {
    return info.st_uid == ::geteuid();
}

// Removes `folder` if an earlier run abandoned it. The lock taken here is let go when this
// returns.
void remove_if_abandoned(const std::string& folder, std::string_view socket_name) {
    UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!handle || ::fstat(handle.get(), &info) != 0 || !owned_by_this_user(info)) {
        return;
    }
    // Its maker still runs. A file system without locks leaves the socket to tell.
    if (::flock(handle.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return;
    }
    std::string socket_file(socket_name);
    if (::fstatat(handle.get(), socket_file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(info.st_mode) || !owned_by_this_user(info)) {
        return;
    }
    if (std::string socket = join(folder, socket_name); refuses_connections(socket)) {
        remove_folder(folder, socket);
    }
}

bool made_with(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + unique_part.size() && name.starts_with(prefix);
}

}  // namespace

SocketFolder::~SocketFolder() {
    if (!folder_.empty()) {
        live_folders().remove(folder_);
    }
}

Result<std::string> SocketFolder::make(std::string_view prefix, std::string_view socket_name) {
    std::string failures;
    for (const std::string& base : socket_folder_bases()) {
        std::string folder = join(base, std::string(prefix) + std::string(unique_part));
        if (g_mkdtemp_full(folder.data(), 0700) == nullptr) {
            failures += (failures.empty() ? "" : ", nor in ") + base + ": " + g_strerror(errno);
            continue;
        }
        std::string socket = join(folder, socket_name);
        lock_ = lock_folder(folder);
        live_folders().add(folder, socket);
        folder_ = std::move(folder);
        return socket;
    }
    return make_error("no folder in " + failures);
}

void remove_socket_folders_of_this_process() noexcept {
    live_folders().remove_all();
}

void remove_abandoned_socket_folders(std::string_view prefix, std::string_view socket_name) {
    for (const std::string& base : socket_folder_bases()) {
        DirPtr folder(::opendir(base.c_str()));
        if (!folder) {
            continue;
        }
        while (const dirent* entry = ::readdir(folder.get())) {
            if (made_with(entry->d_name, prefix)) {
                remove_if_abandoned(join(base, entry->d_name), socket_name);
            }
        }
    }
}

}  // namespace platform::shell::gtk
