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
    // Delivers the answer to the page as JSON text: the result, or the rejection text as a
    // JSON string. May be called on any thread (the backend marshals it).
    using Reply = std::function<void(bool ok, const std::string& json_text)>;

    // args_text is the arguments as the page sent them, for readers that must see what a
    // parsed object has merged (a repeated key).
    Invoke(std::string command, Json args, std::string window_label, Reply reply,
           std::string args_text = {});
    Invoke(Invoke&&) noexcept = default;
    Invoke& operator=(Invoke&&) noexcept = default;
    Invoke(const Invoke&) = delete;
    Invoke& operator=(const Invoke&) = delete;
    ~Invoke();

    const std::string& command() const { return command_; }
    const Json& args() const { return args_; }
    const std::string& args_text() const { return args_text_; }
    const std::string& window_label() const { return window_label_; }
    bool settled() const { return !reply_; }

    void resolve(const Json& value);
    // A record whose members keep the order they were added in.
    void resolve_ordered(const nlohmann::ordered_json& value);
    void reject(std::string_view error_text);

  private:
    std::string command_;
    Json args_;
    std::string window_label_;
    Reply reply_;
    std::string args_text_;
};

// The shell's wording of an argument error: names the argument and the command and carries the
// JSON reader's complaint.
std::string argument_error(std::string_view command, std::string_view argument,
                           std::string_view complaint);

// The shell's wording for a managed state that a command needs and nobody registered.
std::string state_not_managed_error(std::string_view command, std::string_view parameter);

}  // namespace platform::shell
