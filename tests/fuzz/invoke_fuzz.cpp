// Hostile invoke messages: the message reader and the commands' argument readers answer each
// with a value or a complaint, never with a crash, and a decoded message never nests deeper
// than the reader allows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/http_request.h"
#include "bridge/http_token.h"
#include "bridge/http_url.h"
#include "bridge/json_args.h"
#include "bridge/metadata.h"
#include "shell/invoke_message.h"
#include "shell/json_reader.h"

namespace {

using platform::shell::Json;
using namespace zr::bridge;

std::size_t depth(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& member : value) {
            deepest = std::max(deepest, depth(member));
        }
        return deepest + 1;
    }
    return 0;
}

void read_request(const platform::shell::DecodedMessage& message) {
    static_cast<void>(find_repeated_field(message.args_text, "req", http_request_fields));
    auto request = read_http_request(message.args.at("req"));
    if (!request) {
        return;
    }
    static_cast<void>(parse_http_url(request.value().url));
    static_cast<void>(wants_blob(request.value()));
    if (auto call = http_call_for(request.value())) {
        for (const auto& [name, value] : call.value().headers) {
            static_cast<void>(is_token(name) && is_header_value(value));
        }
    }
}

void read_arguments(const platform::shell::DecodedMessage& message) {
    if (message.args.size() > 0 && depth(message.args) > platform::shell::json_nesting_limit) {
        std::abort();  // the bound did not hold
    }
    for (const char* name : {"key", "value", "state"}) {
        static_cast<void>(read_text_argument(message.args, name));
    }
    if (!message.args.is_object()) {
        return;
    }
    if (message.args.contains("meta")) {
        static_cast<void>(find_repeated_field(message.args_text, "meta", metadata_fields));
        if (auto metadata = read_metadata(message.args.at("meta"))) {
            static_cast<void>(tooltip_text(metadata.value()));
        }
    }
    if (message.args.contains("req")) {
        read_request(message);
    }
    static_cast<void>(message.args.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string as_arguments(const std::string& args_text) {
    return R"({"key":"k","cmd":"c","args":)" +
           Json(args_text).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The input as the whole message, as the arguments of a well-formed one, and, so that the
    // nesting bound is met often, as arguments inside as many arrays as its first byte says.
    std::size_t levels = size > 0 ? data[0] : 0;
    for (const std::string& message :
         {text, as_arguments(text),
          as_arguments(std::string(levels, '[') + text.substr(size > 0 ? 1 : 0) +
                       std::string(levels, ']'))}) {
        platform::shell::DecodedMessage decoded = platform::shell::decode_message(message);
        if (decoded.error.empty()) {
            read_arguments(decoded);
        }
    }
    return 0;
}
