#pragma once
// One GET request with a new libcurl handle, set up as every updater request is: its own user
// agent, the system proxy from the environment, TLS verified, redirects followed, bounded in
// time and size.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "update/result.h"

namespace zr::update {

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

struct FetchOptions {
    std::string user_agent;
    std::string extra_certificates;  // PEM trusted besides the system's roots; development only
    bool allow_insecure_transport = false;  // plain http besides https
    std::chrono::milliseconds timeout{60'000};
    std::size_t max_body = 16 << 20;
};

struct HttpReply {
    long status = 0;
    std::string reason;  // of the final response's status line; may be empty
    Bytes body;
};

// Headers plus `Accept: accept` unless they hold an Accept header already.
Headers with_default_accept(Headers headers, std::string_view accept);

// A transport failure (also a time-out or a body over the limit) is an error; every status is
// a reply.
Result<HttpReply> http_get(const std::string& url, const Headers& headers,
                           const FetchOptions& options);

}  // namespace zr::update
