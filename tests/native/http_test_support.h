#pragma once
// Runs page requests through the real client and waits for the record, as the command does.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bridge/http_client.h"
#include "bridge/http_request.h"

namespace zr::bridge {

struct Answer {
    bool ok = false;
    Json record;        // the response record when ok
    std::string error;  // the error text otherwise
};

inline HttpClientOptions test_client_options() {
    HttpClientOptions options;
    options.user_agent = "ZENTROVA-Radio-Desktop";
    options.proxies = {};  // never the proxies of the machine the tests run on
    return options;
}

inline HttpClient test_client(HttpClientOptions options = test_client_options()) {
    auto client = HttpClient::build(std::move(options));
    if (!client) {
        throw std::runtime_error(client.error().message);
    }
    return std::move(client).value();
}

// Sends, and waits up to 30 s for the outcome.
inline HttpOutcome outcome_of(const HttpClient& client, const HttpRequest& request) {
    auto promise = std::make_shared<std::promise<HttpOutcome>>();
    auto future = promise->get_future();
    send_http_request(client, request,
                      [promise](HttpOutcome outcome) { promise->set_value(std::move(outcome)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        return shell::make_error("no answer within 30 s");
    }
    return future.get();
}

inline Answer perform(const HttpClient& client, const Json& req) {
    auto request = read_http_request(req);
    if (!request) {
        return {false, {}, "argument: " + request.error().message};
    }
    auto outcome = outcome_of(client, request.value());
    if (!outcome) {
        return {false, {}, outcome.error().message};
    }
    return {true,
            Json(http_response_record(std::move(outcome).value(), wants_blob(request.value()))),
            {}};
}

}  // namespace zr::bridge
