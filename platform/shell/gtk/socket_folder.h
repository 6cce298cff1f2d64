#pragma once
// The folder of a listening socket that only this user can reach.
//
// It is made in the user's runtime folder, or in the temporary folder when that is unset or
// cannot be written, and goes with its socket when its owner ends it or when the process ends
// through exit() or quick_exit(). An exec ends the process without either, so it removes them
// first. A folder that a run ended by a signal or a crash left behind is removed by a later run:
// while its maker lives it holds a lock on it, so a folder that can be locked and whose socket
// nobody answers is abandoned.

#include <string>
#include <string_view>

#include "ownership/ownership.h"
#include "shell/result.h"

namespace platform::shell::gtk {

class SocketFolder {
  public:
    SocketFolder() = default;
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;
    ~SocketFolder();

    // Makes `<prefix>XXXXXX` in the runtime folder, or else in the temporary folder; answers the
    // path of the socket `socket_name` in it, which the caller makes.
    Result<std::string> make(std::string_view prefix, std::string_view socket_name);

  private:
    std::string folder_;
    ownership::UniqueFd lock_;
};

// Removes every socket folder that this process made and still has, for an exec.
void remove_socket_folders_of_this_process() noexcept;

// Removes the folders `<prefix>XXXXXX` in both places that earlier runs abandoned:
// this user's, locked by nobody, holding a socket `socket_name` of this user's that refuses
// connections.
void remove_abandoned_socket_folders(std::string_view prefix, std::string_view socket_name);

}  // namespace platform::shell::gtk
