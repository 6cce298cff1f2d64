#pragma once
// A real HTTPS server on 127.0.0.1 with a certificate of a test CA made by openssl, answering
// programmed routes and recording what it was asked.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace zr::update::testing {

struct Route {
    Route() = default;
    Route(int status_code, std::string text, std::string type = "application/json")
        : status(status_code), body(std::move(text)), content_type(std::move(type)) {}
    static Route redirect(std::string to) {
        Route route(302, "", "text/plain");
        route.location = std::move(to);
        return route;
    }
    Route delayed(std::chrono::milliseconds by) const {
        Route route = *this;
        route.delay = by;
        return route;
    }

    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;  // a Location header, for redirects
    std::chrono::milliseconds delay{0};
};

struct RecordedRequest {
    std::string path;
    std::string user_agent;
    std::string accept;
};

class HttpsServer {
  public:
    explicit HttpsServer(bool tls = true);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // The PEM of the CA that signed the server's certificate.
    static const std::string& ca_pem();

    std::string url(const std::string& path) const;
    void route(const std::string& path, Route route);
    std::vector<RecordedRequest> requests() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    bool tls_;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace zr::update::testing
