/*
 * Exercises the socket folders that platform::shell::gtk makes for a private bus under
 * XDG_RUNTIME_DIR. Each test points that variable at a fresh TempFolder through RuntimeFolder, so
 * the change lasts only as long as that object. The parameterised suite builds one kind of
 * leftover per LeftCase, calls remove_abandoned_socket_folders and checks which folders are
 * removed and which are kept. The other tests cover SocketFolder itself. They check that it uses
 * g_get_tmp_dir() when the runtime folder cannot take a new folder. They also check that its
 * folder goes when the object dies, when the process exits or restarts through exec, and when
 * remove_socket_folders_of_this_process is called.
 */
#include "shell/gtk/socket_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ownership/ownership.h"
#include "private_bus.h"
#include "temp_folder.h"

namespace gtk = platform::shell::gtk;
namespace fs = std::filesystem;
using platform::ownership::UniqueFd;
using zr::testing::run_command;

namespace {

// Passed to each call under test; every LeftCase folder name begins with this prefix.
constexpr const char* prefix = "web-process-bus-";
constexpr const char* socket_name = "bus";

// XDG_RUNTIME_DIR for as long as this lives.
class RuntimeFolder {
  public:
    // Saves the current value, if there is one, before overwriting it, so the destructor can
    // restore it; nullopt unsets the variable rather than setting it empty.
    explicit RuntimeFolder(const std::optional<std::string>& value) {
        if (const char* current = g_getenv(variable)) {
            original_ = current;
        }
        set(value);
    }
    // Restores the value seen at construction, or unsets the variable if there was none then.
    ~RuntimeFolder() { set(original_); }
    // Copying is deleted so that only one object restores the variable.
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  private:
    static void set(const std::optional<std::string>& value) {
        if (value) {
            g_setenv(variable, value->c_str(), TRUE);
        } else {
            g_unsetenv(variable);
        }
    }

    static constexpr const char* variable = "XDG_RUNTIME_DIR";
    std::optional<std::string> original_;
};

// A socket bound at `path`; listening when asked, else closed again, which leaves the file of a
// socket that refuses every connection.
UniqueFd bind_socket(const fs::path& path, bool listening) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un where = {};
    where.sun_family = AF_UNIX;
    // `where` is zero-filled and at most sizeof sun_path - 1 bytes are copied, so the path always
    // stays terminated; a longer path is cut short.
    std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where), 0)
        << path << ": " << std::strerror(errno);
    if (!listening) {
        // Returning an empty handle drops `socket` here, so only the bound file is left in the
        // folder.
        return {};
    }
    // The caller must keep the returned handle, in Left::held, for the socket to go on listening.
    EXPECT_EQ(::listen(socket.get(), 4), 0) << std::strerror(errno);
    return socket;
}

// What an earlier run may have left in the runtime folder, and what holds it while the test runs.
struct Left {
    // Descriptors kept open until the test body ends: a listening socket or a descriptor holding a
    // folder's flock.
    std::vector<UniqueFd> held;
};

// One leftover: `folder` is its name under the runtime folder, `removed` says whether cleanup
// should delete it, `make` builds it, and `needs_root` skips the case for other users.
struct LeftCase {
    const char* name;
    const char* folder;
    bool removed;
    std::function<void(const fs::path& folder, Left& left)> make;
    bool needs_root = false;
};

// GoogleTest calls this to print the parameter in failure messages, so only the case name is
// shown.
void PrintTo(const LeftCase& c, std::ostream* out) {
    *out << c.name;
}

// owner_all is mode 0700; it is set after creation so the umask cannot narrow it.
void make_folder(const fs::path& folder) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

// A private folder whose socket file exists but has nothing listening on it; this is the removable
// state when nothing else in the case protects it.
void abandoned(const fs::path& folder, Left&) {
    make_folder(folder);
    bind_socket(folder / socket_name, false);
}

// Only the first case expects removal. Each other case differs from it in one respect: a listener,
// a lock, a missing or non-socket file, a symlink, the owner, or a suffix of eight characters
// instead of the six the other names use.
const std::vector<LeftCase> left_cases = {
    {"ASocketNobodyAnswers", "web-process-bus-aB3dE9", true, abandoned},
    {"ASocketThatAnswers", "web-process-bus-live01", false,
     [](const fs::path& folder, Left& left) {
         make_folder(folder);
         left.held.push_back(bind_socket(folder / socket_name, true));
     }},
    // Its maker binds the socket before it listens: in between, the lock keeps it.
    {"AFolderItsMakerStillLocks", "web-process-bus-lock01", false,
     [](const fs::path& folder, Left& left) {
         abandoned(folder, left);
         UniqueFd lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
         ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
         // Kept in `left` so the lock outlasts this lambda; closing the last descriptor would
         // release the flock.
         left.held.push_back(std::move(lock));
     }},
    {"AFolderWithoutItsSocket", "web-process-bus-none01", false,
     [](const fs::path& folder, Left&) { make_folder(folder); }},
    {"APlainFileForTheSocket", "web-process-bus-file01", false,
     [](const fs::path& folder, Left&) {
         make_folder(folder);
         std::ofstream(folder / socket_name) << "not a socket";
     }},
    {"ALinkToAnAbandonedFolder", "web-process-bus-link01", false,
     [](const fs::path& folder, Left& left) {
         // The real abandoned folder lives under a name without the prefix; only the link carries
         // the prefixed name.
         abandoned(folder.parent_path() / "elsewhere", left);
         fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
     }},
    {"AFolderOfAnotherName", "web-process-bus-toolong1", false, abandoned},
    {"AnotherUsersFolder", "web-process-bus-other1", false,
     [](const fs::path& folder, Left& left) {
         abandoned(folder, left);
         const passwd* nobody = getpwnam("nobody");
         ASSERT_NE(nobody, nullptr);
         // lchown changes the socket file itself, not a link target; giving both files to nobody
         // takes root, hence needs_root.
         ASSERT_EQ(::lchown((folder / socket_name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
     },
     true},
};

}  // namespace

class SocketFolderLeftByAnEarlierRun : public ::testing::TestWithParam<LeftCase> {};

TEST_P(SocketFolderLeftByAnEarlierRun, IsRemovedOnlyWhenAbandoned) {
    const LeftCase& c = GetParam();
    if (c.needs_root && getuid() != 0) {
        GTEST_SKIP() << "another user's folder takes root to make";
    }
    TempFolder runtime;
    RuntimeFolder in(runtime.path().string());
    const fs::path folder = runtime.path() / c.folder;
    Left left;
    c.make(folder, left);
    // symlink_status does not follow links, so in the link case the link itself must exist here,
    // and later it counts as gone only if the link was removed.
    ASSERT_TRUE(fs::exists(fs::symlink_status(folder)));

    gtk::remove_abandoned_socket_folders(prefix, socket_name);

    EXPECT_EQ(!fs::exists(fs::symlink_status(folder)), c.removed);
    // Only the link case makes `elsewhere`; its socket must survive, which shows the cleanup did
    // not follow the link into its target.
    if (fs::exists(runtime.path() / "elsewhere")) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(runtime.path() / "elsewhere" / socket_name)));
    }
}

// Case names become test names, which GoogleTest limits to letters, digits and underscores; the
// names above meet that rule.
INSTANTIATE_TEST_SUITE_P(Cases, SocketFolderLeftByAnEarlierRun, ::testing::ValuesIn(left_cases),
                         [](const ::testing::TestParamInfo<LeftCase>& param) {
                             return std::string(param.param.name);
                         });

// A runtime folder that is set but cannot take a new folder.
struct UnwritableRuntime {
    const char* name;
    std::function<fs::path(const fs::path& temp)> make;
    // Root ignores permission bits, so the read-only case is skipped when running as root.
    bool root_writes_anyway = false;
};

TEST(SocketFolder, IsMadeInTheTemporaryFolderWhenTheRuntimeFolderCannotBeWritten) {
    const std::vector<UnwritableRuntime> cases = {
        {"missing", [](const fs::path& temp) { return temp / "missing"; }},
        {"a file",
         [](const fs::path& temp) {
             std::ofstream(temp / "file") << "";
             return temp / "file";
         }},
        {"read only",
         [](const fs::path& temp) {
             fs::create_directory(temp / "read-only");
             fs::permissions(temp / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
             return temp / "read-only";
         },
         true},
    };
    for (const UnwritableRuntime& c : cases) {
        if (c.root_writes_anyway && getuid() == 0) {
            continue;
        }
        TempFolder temp;
        RuntimeFolder in(c.make(temp.path()).string());
        // Declared outside the block so the path can still be checked after `made` is destroyed at
        // the block's end.
        fs::path folder;
        {
            gtk::SocketFolder made;
            auto socket = made.make(prefix, socket_name);
            ASSERT_TRUE(socket) << c.name << ": " << socket.error().message;
            folder = fs::path(socket.value()).parent_path();
            // The folder is made directly under g_get_tmp_dir(), outside the TempFolder, so
            // TempFolder's own cleanup cannot hide a folder that was left behind.
            EXPECT_EQ(folder.parent_path(), fs::path(g_get_tmp_dir())) << c.name;
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << c.name;
        }
        EXPECT_FALSE(fs::exists(folder)) << c.name;
    }
}

// The program ends through exit() (main, a failed start) or replaces itself through exec (a
// restart for an update); neither takes the bus apart, and neither may leave its folder.
TEST(SocketFolder, GoesWhenTheProcessExitsAndBeforeARestart) {
    // Each ending gets its own runtime folder and its own run of the probe program.
    for (const char* ending : {"exit", "restart"}) {
        TempFolder runtime;
        RuntimeFolder in(runtime.path().string());
        auto result = run_command({ZR_BUS_ENDING_PROBE, ending});
        EXPECT_EQ(result.exit_status, 0) << ending << ": " << result.err;
        // The probe prints the folder's path on its first output line; anything after that line is
        // ignored.
        const fs::path folder = result.out.substr(0, result.out.find('\n'));
        EXPECT_EQ(folder.parent_path(), runtime.path()) << ending << ": " << result.out;
        EXPECT_FALSE(fs::exists(folder)) << ending;
        // An empty runtime folder also rules out a second folder or a stray file left behind.
        EXPECT_TRUE(fs::is_empty(runtime.path())) << ending;
    }
}

TEST(SocketFolder, ThoseOfThisProcessGoAtOnceWhenAsked) {
    TempFolder runtime;
    RuntimeFolder in(runtime.path().string());
    gtk::SocketFolder first;
    gtk::SocketFolder second;
    ASSERT_TRUE(first.make(prefix, socket_name));
    ASSERT_TRUE(second.make(prefix, socket_name));
    // Two live objects must give two distinct folders.
    ASSERT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator()), 2);

    // Called while `first` and `second` are still alive: the removal does not wait for their
    // destructors.
    gtk::remove_socket_folders_of_this_process();

    EXPECT_TRUE(fs::is_empty(runtime.path()));
}
