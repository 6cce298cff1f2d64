/*
 * Turns the text a page posts into a DecodedMessage and wraps answers into the reply text.
 * Decoding checks nesting before each parse: first on the whole message, then on the arguments,
 * because the arguments arrive as a string whose text is parsed on its own.
 */
#include "shell/invoke_message.h"

#include "shell/json_reader.h"

namespace platform::shell {

// For ok and "[1]" this gives {"ok":true,"value":[1]}; the error form wraps a JSON string in the
// same way.
std::string encode_reply(bool ok, const std::string& json_text) {
    // The answer is JSON text already; put in as it is, it keeps its members' order.
    return std::string(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + json_text + "}";
}

DecodedMessage decode_message(std::string_view text) {
    DecodedMessage decoded;
    // A refused message carries only its error; key, command and args stay empty.
    auto refuse = [&](std::string error) {
        decoded.error = std::move(error);
        return std::move(decoded);
    };
    if (auto complaint = nesting_complaint(text)) {
        return refuse(*complaint);
    }
    // Parses without exceptions: bad text gives a discarded value, which is not an object and is
    // refused below.
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("key") || !message["key"].is_string() ||
        !message.contains("cmd") || !message["cmd"].is_string()) {
        return refuse(malformed_invoke_message);
    }
    // The arguments come as the JSON text the page made of them.
    std::string args_text = "{}";
    // With no args member the command sees an empty object.
    if (message.contains("args")) {
        if (!message["args"].is_string()) {
            return refuse(malformed_invoke_message);
        }
        args_text = message["args"].get<std::string>();
    }
    // Brackets inside the args string were skipped by the first check, so its own text is checked
    // here.
    if (auto complaint = nesting_complaint(args_text)) {
        return refuse(*complaint);
    }
    Json args = Json::parse(args_text, nullptr, false);
    // Any JSON value is accepted as the arguments, not only an object.
    if (args.is_discarded()) {
        return refuse(malformed_invoke_message);
    }
    decoded.key = message["key"].get<std::string>();
    decoded.command = message["cmd"].get<std::string>();
    decoded.args = std::move(args);
    decoded.args_text = std::move(args_text);
    return decoded;
}

}  // namespace platform::shell
