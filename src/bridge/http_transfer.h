#pragma once
// One request on its way through the client: the easy handle, the current hop and the
// response as it arrives. Redirects are followed here, hop by hop, so that each hop gets the
// proxy of its own scheme and the method and header rules of a redirect.

#include <memory>
#include <string>

#include "bridge/http_types.h"
#include "bridge/http_url.h"
#include "net/curl.h"

namespace zr::bridge {

class Transfer {
  public:
    // Checks the call; the error is the client's text for a request that cannot be built.
    static shell::Result<std::unique_ptr<Transfer>> create(HttpCall call,
                                                           const HttpClientOptions& options,
                                                           HttpDone done);
    struct Key {
        explicit Key() = default;
    };
    Transfer(Key, HttpCall call, HttpUrl url, const HttpClientOptions& options, HttpDone done);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    // Sets every option of the easy handle for the current hop.
    void configure();

    enum class Next { finished, redirected };
    // Handles the end of one hop: either the next hop is set up (configure, then add again),
    // or the request is answered.
    Next finish(CURLcode code);

    // Answers with the error for a request that never got to finish.
    void abandon();

  private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);

    void build_header_list();
    void apply_method();
    bool follow(long status, const char* location);
    HttpResult collect_result(long status);
    void answer(HttpOutcome outcome);
    std::string failure(std::string_view stage) const;

    const HttpClientOptions& options_;
    net::CurlEasy easy_;
    net::CurlSlist header_list_;
    HttpCall call_;
    HttpUrl url_;
    HttpDone done_;
    unsigned redirects_ = 0;
    bool head_received_ = false;
    bool body_too_large_ = false;
    std::string body_;
};

}  // namespace zr::bridge
