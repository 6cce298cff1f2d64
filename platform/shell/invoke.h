#pragma once
// One call of a page into native code. Every invoke settles exactly once: an invoke that is
// dropped unanswered rejects itself, so no page promise waits forever.

#include <functional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace platform::shell {

class Invoke {
  public:
    // Delivers the answer to the page; may be called on any thread (the backend marshals it).
    using Reply = std::function<void(bool ok, const Json& value_or_error_text)>;

    Invoke(std::string command, Json args, std::string window_label, Reply reply);
    Invoke(Invoke&&) noexcept = default;
    Invoke& operator=(Invoke&&) noexcept = default;
    Invoke(const Invoke&) = delete;
    Invoke& operator=(const Invoke&) = delete;
    ~Invoke();

    const std::string& command() const { return command_; }
    const Json& args() const { return args_; }
    const std::string& window_label() const { return window_label_; }
    bool settled() const { return !reply_; }

    void resolve(const Json& value);
    void reject(std::string_view error_text);

  private:
    std::string command_;
    Json args_;
    std::string window_label_;
    Reply reply_;
};

// The shell's wording of an argument error: names the argument and the command and carries the
// JSON reader's complaint.
std::string argument_error(std::string_view command, std::string_view argument,
                           std::string_view complaint);

// The shell's wording for a managed state that a command needs and nobody registered.
std::string state_not_managed_error(std::string_view command, std::string_view parameter);

}  // namespace platform::shell
