/*
 * Invoke holds one page call with its reply callback. resolve, resolve_ordered and reject each
 * take the callback out before calling it, so only the first of them reaches the page and later
 * calls do nothing. The destructor rejects an invoke that none of them answered. Two helpers word
 * the shell's errors.
 */
#include "shell/invoke.h"

namespace platform::shell {

namespace {

// Invalid UTF-8 in a text (a server's error message, say) becomes U+FFFD instead of failing.
template <class J>
std::string json_text(const J& value) {
    // Compact text with no indentation; keys are not escaped to ASCII.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Invoke::Invoke(std::string command, Json args, std::string window_label, Reply reply,
               std::string args_text)
    : command_(std::move(command)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      reply_(std::move(reply)),
      args_text_(std::move(args_text)) {}

// A reply still held here means no answer was given, so the page gets this rejection instead.
Invoke::~Invoke() {
    if (reply_) {
        reject("command " + command_ + " ended without an answer");
    }
}

void Invoke::resolve(const Json& value) {
    // The callback is cleared before it runs, so settled() is true at once and a nested resolve or
    // reject finds nothing to call.
    if (auto reply = std::exchange(reply_, nullptr)) {
        reply(true, json_text(value));
    }
}

void Invoke::resolve_ordered(const nlohmann::ordered_json& value) {
    if (auto reply = std::exchange(reply_, nullptr)) {
        reply(true, json_text(value));
    }
}

void Invoke::reject(std::string_view error_text) {
    if (auto reply = std::exchange(reply_, nullptr)) {
        // The rejection text goes out as a JSON string: oops becomes "oops" with its quotes.
        reply(false, json_text(Json(std::string(error_text))));
    }
}

// For example, command open, argument path and complaint expected a string give "invalid args
// `path` for command `open`: expected a string".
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
