#pragma once
// Single instance through GApplication uniqueness on the session bus, application id =
// app_identifier. A second start hands its arguments and working folder to the running instance
// and ends with exit code 0. Without a session bus every start runs as its own first instance.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "ownership/ownership.h"
#include "shell/result.h"

namespace platform::shell::gtk {

using HandOver = std::function<void(std::vector<std::string> args, std::string working_folder)>;

class SingleInstance {
  public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // command_line: this start's arguments, program path first. Does not return when another
    // instance runs. on_hand_over runs on the UI thread of this instance for later starts.
    Status claim(const std::string& app_identifier, const std::vector<std::string>& command_line,
                 HandOver on_hand_over);
    // Gives up the claim so that the next start becomes the first instance. Any thread.
    void release();

    int on_command_line(GApplicationCommandLine* command_line);

  private:
    [[noreturn]] void hand_over(const std::vector<std::string>& command_line);

    ownership::GObjectPtr<GApplication> application_;
    ownership::GObjectPtr<GDBusConnection> bus_;
    std::string bus_name_;
    HandOver on_hand_over_;
    ownership::SignalConnection command_line_;
};

}  // namespace platform::shell::gtk
