#pragma once
// A bare HTTP/1.1 server on 127.0.0.1 that records every request exactly as it arrived on the
// wire. Each connection gets a thread of its own and carries one request, or, kept alive, one
// request after another, each framed by its Content-Length as a server reads it; the answer is
// a canned response, or what the responder makes of the request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

    // Keeps each connection open for the next request; answers "ok" unless told otherwise.
    static std::unique_ptr<RawHttpServer> kept_alive(
        Responder responder = canned("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) {
        auto server = std::make_unique<RawHttpServer>(std::move(responder));
        server->keep_alive_ = true;
        return server;
    }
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

    // For each request, the number of the connection it came on, counted from 0.
    std::vector<int> connections() const {
        std::lock_guard lock(mutex_);
        return connections_of_requests_;
    }

  private:
    void accept_loop() {
        int accepted = 0;
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            int connection = ::accept(listener_, nullptr, nullptr);
            if (connection >= 0) {
                connections_.emplace_back(
                    [this, connection, number = accepted++] { serve(connection, number); });
            }
        }
    }

    void serve(int connection, int number) {
        std::string pending;
        do {
            std::string request = read_request(connection, pending);
            if (request.empty() && keep_alive_) {
                break;
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                connections_of_requests_.push_back(number);
            }
            std::string response = responder_(request);
            [[maybe_unused]] ssize_t sent = ::write(connection, response.data(), response.size());
        } while (keep_alive_ && !stopping_);
        ::close(connection);
    }

    // The head, then as many body bytes as Content-Length announces; on a connection kept
    // alive, what came after them stays in `pending` as the start of the next request.
    std::string read_request(int connection, std::string& pending) const {
        std::string data = std::exchange(pending, {});
        char buffer[4096];
        while (true) {
            std::size_t head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                std::size_t end = head_end + 4 + content_length(data.substr(0, head_end));
                if (data.size() >= end) {
                    if (keep_alive_) {
                        pending = data.substr(end);
                        data.resize(end);
                    }
                    return data;
                }
            }
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, keep_alive_ ? 200 : 2000) <= 0 && !keep_alive_) {
                return data;
            }
            if (keep_alive_ && stopping_) {
                return data;
            }
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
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
    bool keep_alive_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, until it is joined
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> connections_of_requests_;
};
