/*
 * Runs every HTTP request on one libcurl multi handle driven by a thread of its own.
 * HttpClient::build creates the Engine and its multi handle, then an Owner that starts the thread
 * in Engine::run. send builds a Transfer on the caller's thread and passes it to Engine::submit,
 * which parks it in a queue guarded by a mutex. The loop moves queued transfers into active_,
 * keyed by easy handle, and restarts a finished one for a redirect or lets it answer and die.
 * After stop, queued and active transfers are answered with an error.
 */
#include "bridge/http_client.h"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bridge/http_transfer.h"
#include "net/curl.h"

namespace zr::bridge {

// The multi handle and the transfers on it. Only the client's thread touches the multi handle
// and the active transfers; other threads hand transfers over through the queue.
class HttpClient::Engine {
  public:
    explicit Engine(HttpClientOptions options) : options_(std::move(options)) {}

    bool init() {
        multi_.reset(curl_multi_init());
        if (!multi_) {
            return false;
        }
        // Caps at 64 the connections the multi handle keeps cached for reuse.
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 64L);
        return true;
    }

    const HttpClientOptions& options() const { return options_; }

    void submit(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            // push_back moves from transfer only when the client is not stopping, so a transfer
            // still non-null after the lock was refused and is answered outside the lock.
            if (!stopping_) {
                queue_.push_back(std::move(transfer));
            }
        }
        if (transfer) {  // not taken: the client is stopping
            transfer->abandon();
            return;
        }
        // Wakes curl_multi_poll so the new transfer starts without waiting out the loop's
        // one-second timeout.
        curl_multi_wakeup(multi_.get());
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // The wakeup makes the loop read the flag at once instead of after the poll timeout.
        curl_multi_wakeup(multi_.get());
    }

    void run() {
        // Each round adopts handed-over transfers, drives every transfer as far as it can go
        // without blocking, collects the finished ones, then sleeps in poll for at most 1000 ms or
        // until woken.
        while (adopt_queue()) {
            int running = 0;
            curl_multi_perform(multi_.get(), &running);
            collect_finished();
            curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
        }
        // Once stopping, every transfer still on the multi handle is detached and answered with an
        // error before being freed.
        for (auto& [easy, transfer] : active_) {
            curl_multi_remove_handle(multi_.get(), easy);
            transfer->abandon();
        }
        active_.clear();
    }

  private:
    // Starts what was handed over; false once the client stops.
    bool adopt_queue() {
        std::vector<std::unique_ptr<Transfer>> incoming;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            // Swapping empties queue_ under the lock, so configuring and adding handles happens
            // without holding it.
            incoming.swap(queue_);
            stopping = stopping_;
        }
        for (auto& transfer : incoming) {
            if (stopping) {
                transfer->abandon();
            } else {
                start(std::move(transfer));
            }
        }
        return !stopping;
    }

    // configure sets the easy handle up for the current hop, both on first start and after a
    // redirect; if the add fails, the transfer answers and is freed here.
    void start(std::unique_ptr<Transfer> transfer) {
        transfer->configure();
        if (curl_multi_add_handle(multi_.get(), transfer->easy()) != CURLM_OK) {
            transfer->abandon();
            return;
        }
        CURL* easy = transfer->easy();
        active_.emplace(easy, std::move(transfer));
    }

    void collect_finished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            // extract takes ownership out of active_; a handle with no entry gives an empty node
            // and nothing is answered. The handle comes off the multi handle before finish, so a
            // redirected transfer can be added again by start.
            auto node = active_.extract(easy);
            curl_multi_remove_handle(multi_.get(), easy);
            if (node && node.mapped()->finish(code) == Transfer::Next::redirected) {
                start(std::move(node.mapped()));
            }
        }
    }

    HttpClientOptions options_;
    net::CurlMulti multi_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> queue_;
    bool stopping_ = false;
    // Owns each transfer while its easy handle is on the multi handle; a completion message finds
    // its transfer by that handle.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active_;
};

// Owns the client's thread. The thread keeps the engine alive, so the last copy of the client
// may even go away inside a completion callback on that very thread.
class HttpClient::Owner {
  public:
    explicit Owner(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {
        // The lambda holds its own shared_ptr, so the Engine outlives the Owner when the thread is
        // detached.
        thread_ = std::thread([engine = engine_] { engine->run(); });
    }
    ~Owner() {
        engine_->stop();
        // When the last client copy dies inside a done callback on the client's thread, that
        // thread cannot join itself; it is detached and ends its loop after stop, with the engine
        // kept alive by the lambda.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    Engine& engine() const { return *engine_; }

  private:
    std::shared_ptr<Engine> engine_;
    std::thread thread_;
};

shell::Result<HttpClient> HttpClient::build(HttpClientOptions options) {
    // libcurl's global setup comes before any handle is created.
    net::ensure_curl_initialized();
    auto engine = std::make_shared<Engine>(std::move(options));
    if (!engine->init()) {
        return shell::make_error("cannot create the connection pool");
    }
    try {
        return HttpClient(std::make_shared<Owner>(std::move(engine)));
    } catch (const std::system_error& error) {
        return shell::make_error(std::string("cannot start the client's thread: ") + error.what());
    }
}

void HttpClient::send(HttpCall call, HttpDone done) const {
    Engine& engine = owner_->engine();
    // done is copied into the transfer, so the local one is still there to report a request that
    // cannot be built, at once and without touching the engine.
    auto transfer = Transfer::create(std::move(call), engine.options(), done);
    if (!transfer) {
        done(transfer.error());
        return;
    }
    engine.submit(std::move(transfer).value());
}

}  // namespace zr::bridge
