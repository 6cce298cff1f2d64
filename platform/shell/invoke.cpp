#include "shell/invoke.h"

namespace platform::shell {

Invoke::Invoke(std::string command, Json args, std::string window_label, Reply reply)
    : command_(std::move(command)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      reply_(std::move(reply)) {}

Invoke::~Invoke() {
    if (reply_) {
        reject("command " + command_ + " ended without an answer");
    }
}

void Invoke::resolve(const Json& value) {
    if (auto reply = std::exchange(reply_, nullptr)) {
        reply(true, value);
    }
}

void Invoke::reject(std::string_view error_text) {
    if (auto reply = std::exchange(reply_, nullptr)) {
        reply(false, Json(std::string(error_text)));
    }
}

std::string argument_error(std::string_view command, std::string_view argument,
                           std::string_view complaint) {
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
           "`: " + std::string(complaint);
}

std::string state_not_managed_error(std::string_view command, std::string_view parameter) {
    return "state not managed for field `" + std::string(parameter) + "` on command `" +
           std::string(command) + "`. You must call `.manage()` before using this command";
}

}  // namespace platform::shell
