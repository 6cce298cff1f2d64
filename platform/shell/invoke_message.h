#pragma once
// The invoke bridge's texts: the message a page posts, {key, cmd, args} with args as JSON text
// of its own, so that the command sees the arguments exactly as sent; and the reply the page's
// bridge decodes.

#include <string>
#include <string_view>

#include "shell/json.h"

namespace platform::shell {

inline constexpr const char* malformed_invoke_message = "the invoke message is malformed";

// {"ok": true, "value": v} or {"ok": false, "error": e}, given the answer's JSON text (the
// result, or the error text as a JSON string).
std::string encode_reply(bool ok, const std::string& json_text);

// The message as the page sent it, or an error text for the page: the reader's complaint for a
// message or arguments nested too deeply, else malformed_invoke_message.
struct DecodedMessage {
    std::string key;
    std::string command;
    Json args;
    std::string args_text;  // the arguments as the page sent them
    std::string error;      // non-empty: the message is malformed
};
DecodedMessage decode_message(std::string_view text);

}  // namespace platform::shell
