#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 that records every request exactly as it arrived on the
// wire. Each connection gets a thread of its own and carries one request; the answer is a
// canned response, or what the responder makes of the request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawHttpServer {
  public:
    using Responder = std::function<std::string(const std::string& request)>;

    static Responder canned(std::string response) {
        return [response = std::move(response)](const std::string&) { return response; };
    }

    explicit RawHttpServer(
        Responder responder =
            canned("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"))
        : responder_(std::move(responder)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 512);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    explicit RawHttpServer(std::string response) : RawHttpServer(canned(std::move(response))) {}
    ~RawHttpServer() {
        stopping_ = true;
        acceptor_.join();
        for (auto& connection : connections_) {
            connection.join();
        }
        ::close(listener_);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            int connection = ::accept(listener_, nullptr, nullptr);
            if (connection >= 0) {
                connections_.emplace_back([this, connection] { serve(connection); });
            }
        }
    }

    void serve(int connection) {
        std::string request = read_request(connection);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::string response = responder_(request);
        [[maybe_unused]] ssize_t sent = ::write(connection, response.data(), response.size());
        ::close(connection);
    }

    // The head, then as many body bytes as Content-Length announces.
    static std::string read_request(int connection) {
        std::string data;
        char buffer[4096];
        while (true) {
            std::size_t head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos &&
                data.size() >= head_end + 4 + content_length(data.substr(0, head_end))) {
                return data;
            }
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0) {
                return data;
            }
            ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) {
                return data;
            }
            data.append(buffer, static_cast<std::size_t>(got));
        }
    }

    static std::size_t content_length(const std::string& head) {
        for (const char* name : {"\r\ncontent-length:", "\r\nContent-Length:"}) {
            std::size_t at = head.find(name);
            if (at != std::string::npos) {
                return std::stoul(head.substr(at + std::string(name).size()));
            }
        }
        return 0;
    }

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, until it is joined
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};
