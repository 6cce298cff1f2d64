#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, listening on a thread of its own while the
// object lives. Register handlers through server() before start().

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

class LoopbackServer {
  public:
    // `threads`: how many requests it serves at the same time.
    explicit LoopbackServer(std::size_t threads = 16)
        : LoopbackServer(std::make_unique<httplib::Server>(), "http", threads) {}
    LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme,
                   std::size_t threads = 16)
        : server_(std::move(server)), scheme_(std::move(scheme)) {
        server_->new_task_queue = [threads] {
            return std::make_unique<httplib::ThreadPool>(threads).release();  // owned by httplib
        };
        server_->set_keep_alive_timeout(1);
        server_->set_tcp_nodelay(true);
    }
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }

    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::yield();
        }
    }

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::thread thread_;
    int port_ = 0;
};

// A server with one route, "/hold", that answers only once released (or after 10 s).
class HoldingServer {
  public:
    HoldingServer() {
        server_.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 1000 && !released_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content("late", "text/plain");
        });
        server_.start();
    }
    ~HoldingServer() { release(); }
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;

    std::string url() const { return server_.url("/hold"); }
    void release() { released_ = true; }

  private:
    std::atomic<bool> released_{false};
    LoopbackServer server_;
};
