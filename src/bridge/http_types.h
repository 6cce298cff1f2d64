#pragma once
// What the HTTP client is asked to send and what it hands back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/proxy_env.h"
#include "shell/result.h"

namespace zr::bridge {

namespace shell = platform::shell;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpCall {
    std::string method = "GET";  // an HTTP token
    std::string url;             // absolute http or https address; credentials become basic auth
    HeaderList headers;          // names in any letter case; each entry goes out as one line
    std::optional<std::string> body;
};

struct HttpResult {
    std::uint16_t status = 0;
    HeaderList headers;  // of the final response, lower-case names, in the order received
    std::string body;
    std::string url;  // the final address, normalised
};

using HttpOutcome = shell::Result<HttpResult>;
using HttpDone = std::function<void(HttpOutcome outcome)>;

// A response body may be this large; one byte more ends the request. Well above the largest
// answer the page asks for (pictures of a few MiB), well below what would strain the memory.
inline constexpr std::size_t max_response_body_bytes = std::size_t{64} << 20;

struct HttpClientOptions {
    std::string user_agent;
    // Development builds only: certificates (PEM) trusted besides the system's roots.
    std::string extra_certificates;
    ProxySettings proxies = proxy_settings_from_environment();
    std::chrono::seconds connect_timeout{30};
    // A transfer that receives no byte for this long fails.
    std::chrono::seconds stall_timeout{120};
    unsigned max_redirects = 10;
    std::chrono::seconds idle_connection_lifetime{90};
    std::chrono::seconds tcp_keepalive{15};
};

}  // namespace zr::bridge
