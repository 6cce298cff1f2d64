#pragma once
// The one HTTP client of the program: every request runs on one libcurl multi handle driven by
// one thread of its own, which shares its pool of connections among all requests.

#include <memory>

#include "bridge/http_types.h"
#include "shell/result.h"

namespace zr::bridge {

class HttpClient {
  public:
    // Fails when libcurl or the client's thread cannot be set up.
    static shell::Result<HttpClient> build(HttpClientOptions options);

    // Sends the call. `done` is called exactly once: on the client's thread, or at once on the
    // calling thread when the request cannot be built. It must not throw.
    void send(HttpCall call, HttpDone done) const;

  private:
    class Engine;
    class Owner;
    explicit HttpClient(std::shared_ptr<Owner> owner) : owner_(std::move(owner)) {}

    // Copies share the client; the last one stops it.
    std::shared_ptr<Owner> owner_;
};

}  // namespace zr::bridge
