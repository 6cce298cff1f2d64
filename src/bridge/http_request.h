#pragma once
// The records of the command http_request: the page's request, how it becomes a call of the
// HTTP client, and the response record handed back.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/http_client.h"
#include "bridge/http_types.h"
#include "shell/json.h"
#include "shell/result.h"

namespace zr::bridge {

using platform::shell::Json;

struct HttpRequest {
    std::string url;
    std::optional<std::string> method;
    HeaderList headers;  // the page's names and values, in the map's order
    std::optional<Json> data;
    std::optional<std::string> response_type;
};

// The record's fields in the order of its array form.
inline constexpr std::array<std::string_view, 5> http_request_fields = {"url", "method", "headers",
                                                                        "data", "responseType"};

// Reads an object (unknown members ignored, null meaning absent for all but `url`) or an
// array of five values. The error carries the JSON reader's complaint.
shell::Result<HttpRequest> read_http_request(const Json& value);

inline constexpr std::string_view invalid_method_text = "invalid HTTP method";

// Method in upper case (or GET), the page's headers, and `data` as a compact JSON body with
// "application/json" as its type unless the page gave a content-type; a HEAD carries neither.
// Fails only with "invalid HTTP method".
shell::Result<HttpCall> http_call_for(const HttpRequest& request);

// Sends the request through the client; `done` gets the response or the error text, on the
// client's thread, or at once for a request that cannot be sent ("invalid HTTP method", an
// address or header the client refuses).
void send_http_request(const HttpClient& client, const HttpRequest& request, HttpDone done);

// Exactly "blob" asks for the body in Base64.
bool wants_blob(const HttpRequest& request);

// The response record: status, headers (lower-case names, visible ASCII values or the empty
// text, the last of a repeated name), data (Base64, JSON or text), url; in this order.
nlohmann::ordered_json http_response_record(HttpResult result, bool blob);

// The body as the page gets it without "blob": the parsed JSON document (nesting up to
// json_nesting_limit levels), else the text with U+FFFD for invalid UTF-8.
Json body_value(std::string_view body);

}  // namespace zr::bridge
