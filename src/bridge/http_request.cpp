/*
 * Turns the page's http_request argument into an HttpRequest, that into an HttpCall for
 * HttpClient, and an HttpResult back into the JSON response record. read_http_request lets
 * record_complaint check the record's shape first, then read_members reads each field by position
 * through member, which serves both the object and the array form. http_call_for upper-cases and
 * checks the method and serialises data as the body. send_http_request joins the two steps and
 * reports a refused call through done at once.
 */
#include "bridge/http_request.h"

#include <algorithm>

#include "assets/utf8.h"
#include "bridge/http_token.h"
#include "bridge/json_args.h"
#include "bridge/text_codec.h"
#include "shell/json_reader.h"

namespace zr::bridge {
namespace {

constexpr std::string_view record_name = "struct HttpRequest";

// Member `index` of the object or array form; null when absent.
const Json& member(const Json& value, std::size_t index) {
    // The static gives a null to return by reference for a member the object lacks; for an object,
    // the name is taken from http_request_fields at the same index, so index 4 looks up
    // "responseType".
    static const Json absent;
    if (value.is_array()) {
        return value.at(index);
    }
    auto it = value.find(std::string(http_request_fields.at(index)));
    return it == value.end() ? absent : *it;
}

shell::Status read_text(const Json& value, std::optional<std::string>& field) {
    if (auto complaint = read_nullable_text(value, field)) {
        return shell::make_error(*complaint);
    }
    return {};
}

shell::Status read_headers(const Json& value, HeaderList& headers) {
    // A null map means no headers; one value that is not a string fails the whole request.
    if (value.is_null()) {
        return {};
    }
    if (!value.is_object()) {
        return shell::make_error(invalid_type(value, "a map"));
    }
    for (const auto& [name, text] : value.items()) {
        if (!text.is_string()) {
            return shell::make_error(invalid_type(text, "a string"));
        }
        headers.emplace_back(name, text.get<std::string>());
    }
    return {};
}

shell::Status read_url(const Json& whole, const Json& value, std::string& url) {
    // In the object form a missing url is reported as a missing field; a present null or any other
    // non-string gets the type complaint.
    if (whole.is_object() && !whole.contains("url")) {
        return shell::make_error(missing_field("url"));
    }
    if (!value.is_string()) {
        return shell::make_error(invalid_type(value, "a string"));
    }
    url = value.get<std::string>();
    return {};
}

shell::Result<HttpRequest> read_members(const Json& value) {
    HttpRequest request;
    // Fields are read in the order url, method, headers, responseType, and the first failure skips
    // the rest, so one complaint is returned; data needs no check, since any non-null JSON is
    // kept.
    shell::Status status = read_url(value, member(value, 0), request.url);
    if (status) {
        status = read_text(member(value, 1), request.method);
    }
    if (status) {
        status = read_headers(member(value, 2), request.headers);
    }
    if (status) {
        status = read_text(member(value, 4), request.response_type);
    }
    if (!status) {
        return status.error();
    }
    if (const Json& data = member(value, 3); !data.is_null()) {
        request.data = data;
    }
    return request;
}

bool is_content_type(const std::pair<std::string, std::string>& header) {
    return ascii_lower(header.first) == "content-type";
}

bool is_visible_ascii(std::string_view value) {
    // Bytes from 0x80 on fail whether char is signed or not: negative values are below 0x20, large
    // ones above 0x7E.
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

shell::Result<HttpRequest> read_http_request(const Json& value) {
    if (auto complaint = record_complaint(value, http_request_fields.size(), record_name)) {
        return shell::make_error(*complaint);
    }
    return read_members(value);
}

shell::Result<HttpCall> http_call_for(const HttpRequest& request) {
    HttpCall call;
    // A missing method becomes GET; "post" becomes "POST", and anything upper_case_method leaves
    // outside the token grammar is refused.
    call.method = upper_case_method(request.method.value_or("GET"));
    if (!is_token(call.method)) {
        return shell::make_error(std::string(invalid_method_text));
    }
    call.url = request.url;
    call.headers = request.headers;
    // A HEAD carries no body (libcurl sends one only by no longer reading the answer as a
    // HEAD's), so its data is left out together with the type the data would have brought.
    if (request.data && call.method != "HEAD") {
        // An indent of -1 gives compact JSON, and the replace handler writes invalid UTF-8 in
        // strings as U+FFFD instead of throwing.
        call.body = request.data->dump(-1, ' ', false, Json::error_handler_t::replace);
        // The check ignores letter case, so a page's "Content-Type" keeps its own value and no
        // second type is added.
        if (std::none_of(call.headers.begin(), call.headers.end(), is_content_type)) {
            call.headers.emplace_back("content-type", "application/json");
        }
    }
    return call;
}

void send_http_request(const HttpClient& client, const HttpRequest& request, HttpDone done) {
    auto call = http_call_for(request);
    if (!call) {
        done(call.error());
        return;
    }
    client.send(std::move(call).value(), std::move(done));
}

bool wants_blob(const HttpRequest& request) {
    return request.response_type == "blob";
}

Json body_value(std::string_view body) {
    // Invalid UTF-8 is replaced before parsing; a body such as hello that does not parse comes
    // back as a JSON string, while 42 becomes the number 42.
    std::string text = assets::to_valid_utf8(body);
    Json parsed = shell::read_json(text);
    if (parsed.is_discarded()) {
        return Json(std::move(text));
    }
    return parsed;
}

nlohmann::ordered_json http_response_record(HttpResult result, bool blob) {
    Json headers = Json::object();
    for (auto& [name, value] : result.headers) {
        // headers is a plain object, so a repeated name keeps the value assigned last; a value
        // holding a control or non-ASCII byte becomes the empty text.
        headers[name] = is_visible_ascii(value) ? std::move(value) : std::string();
    }
    // ordered_json keeps the members in the order they are assigned below.
    nlohmann::ordered_json record;
    record["status"] = result.status;
    record["headers"] = std::move(headers);
    record["data"] = blob ? Json(base64_encode(result.body)) : body_value(result.body);
    record["url"] = std::move(result.url);
    return record;
}

}  // namespace zr::bridge
