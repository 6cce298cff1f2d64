/*
 * Runs the HTTP client against real peers on loopback: a TLS server signed by a test CA, a proxy
 * process configured per test, a raw server that answers slowly, a keep-alive server and a server
 * that holds requests. Each fixture starts its peers in SetUp and stops them through its members'
 * destructors. The Proxy fixture also clears every proxy variable and restores it afterwards.
 * Requests go either through perform, which returns an Answer with ok, error and record, or
 * through send_http_request with a completion callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <thread>

#include "child_process.h"
#include "http_test_support.h"
#include "loopback_server.h"
#include "raw_http_server.h"
#include "temp_folder.h"
#include "test_tls.h"

namespace zr::bridge {
namespace {

class Tls : public testing::Test {
  protected:
    void SetUp() override {
        // Certificates are made in the fixture's temporary folder before the server that uses them
        // starts.
        certificates_ = make_test_certificates(folder_.path());
        server_ = start_tls_server(certificates_, "{\"tls\":true}", "application/json");
    }

    TempFolder folder_;
    TestCertificates certificates_;
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(Tls, TrustsAServerSignedByTheExtraCertificate) {
    HttpClientOptions options = test_client_options();
    // Trust comes only from the test CA's PEM, added to the client's options.
    options.extra_certificates = certificates_.ca_pem;
    HttpClient client = test_client(options);
    Answer answer = perform(client, {{"url", server_->url("/")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.record["data"], Json({{"tls", true}}));
    EXPECT_EQ(answer.record["url"], server_->url("/"));
}

TEST_F(Tls, RefusesTheServerWithoutIt) {
    HttpClient client = test_client();
    Answer answer = perform(client, {{"url", server_->url("/")}});
    ASSERT_FALSE(answer.ok);
    // Without the CA the handshake fails, and the error text names only the URL.
    EXPECT_EQ(answer.error, "error sending request for url (" + server_->url("/") + ")");
}

TEST_F(Tls, ChecksTheHostNameEvenWithTheCertificateTrusted) {
    HttpClientOptions options = test_client_options();
    options.extra_certificates = certificates_.ca_pem;
    HttpClient client = test_client(options);
    // The certificate names 127.0.0.1 only.
    std::string by_name = "https://localhost:" + std::to_string(server_->port()) + "/";
    Answer answer = perform(client, {{"url", by_name}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "error sending request for url (" + by_name + ")");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // Each call records the value in place before it, present or not. Restoring in reverse
        // order means a name set twice ends up with its original value.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        set(name, "");
        // set has already recorded the old value, so the destructor restores it after this
        // removal.
        unsetenv(name.c_str());
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// tinyproxy on a free port with a configuration of its own.
class Proxy : public testing::Test {
  protected:
    void SetUp() override {
        port_ = test_peers::free_port();
        log_ = folder_.path() / "tinyproxy.log";
        std::ofstream(folder_.path() / "tinyproxy.conf")
            << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
            << "LogLevel Info\nLogFile \"" << log_.string() << "\"\nMaxClients 20\n";
        proxy_ = std::make_unique<test_peers::RunningProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c",
                                     (folder_.path() / "tinyproxy.conf").string()},
            port_);
        // The target echoes the Via header it received: a proxied request shows the proxy there,
        // and a direct one gets an empty body.
        target_.server().Get("/via", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Via"), "text/plain");
        });
        target_.start();
        // Clears each proxy variable in both cases, plus REQUEST_METHOD, so only what a test sets
        // itself applies; unset_ restores the old values when the fixture ends.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
              "no_proxy", "NO_PROXY", "REQUEST_METHOD"}) {
            unset_.unset(name);
        }
    }

    std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A client that takes its proxies from the environment, as the program's does.
    static HttpClient client_from_environment() {
        HttpClientOptions options = test_client_options();
        options.proxies = proxy_settings_from_environment();
        return test_client(options);
    }

    TempFolder folder_;
    int port_ = 0;
    std::filesystem::path log_;
    std::unique_ptr<test_peers::RunningProcess> proxy_;
    LoopbackServer target_;
    ScopedEnvironment unset_;
};

TEST_F(Proxy, UpperCaseHttpProxyIsUsed) {
    ScopedEnvironment environment;
    environment.set("HTTP_PROXY", proxy_url());
    // HTTP_PROXY applies here because the target URL is plain http.
    Answer answer = perform(client_from_environment(), {{"url", target_.url("/via")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    // The body is the Via value, which must name the proxy when the request went through it.
    EXPECT_NE(answer.record["data"].get<std::string>().find("tinyproxy"), std::string::npos)
        << answer.record.dump();
}

TEST_F(Proxy, LowerCaseHttpProxyIsUsed) {
    ScopedEnvironment environment;
    environment.set("http_proxy", proxy_url());
    Answer answer = perform(client_from_environment(), {{"url", target_.url("/via")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_NE(answer.record["data"].get<std::string>().find("tinyproxy"), std::string::npos);
}

TEST_F(Proxy, NoProxyGoesDirect) {
    ScopedEnvironment environment;
    environment.set("HTTP_PROXY", proxy_url());
    // NO_PROXY lists the target's address, so the request goes direct and no Via header arrives.
    environment.set("NO_PROXY", "127.0.0.1");
    Answer answer = perform(client_from_environment(), {{"url", target_.url("/via")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.record["data"], "");
}

TEST_F(Proxy, HttpsProxyTunnelsTls) {
    // The HTTPS target uses certificates made in the same folder; the client trusts their CA and
    // reaches the target through the proxy named in HTTPS_PROXY.
    TestCertificates certificates = make_test_certificates(folder_.path());
    LoopbackServer secure(std::make_unique<httplib::SSLServer>(
                              certificates.certificate_file.c_str(), certificates.key_file.c_str()),
                          "https");
    secure.server().Get("/",
                        [](const auto&, auto& res) { res.set_content("secret", "text/plain"); });
    secure.start();
    ScopedEnvironment environment;
    environment.set("HTTPS_PROXY", proxy_url());
    HttpClientOptions options = test_client_options();
    options.proxies = proxy_settings_from_environment();
    options.extra_certificates = certificates.ca_pem;
    HttpClient client = test_client(options);

    Answer answer = perform(client, {{"url", secure.url("/")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.record["data"], "secret");
    std::ifstream log(log_);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // A CONNECT to the target's port in the proxy log shows the TLS traffic went through a tunnel.
    EXPECT_NE(text.find("CONNECT 127.0.0.1:" + std::to_string(secure.port())), std::string::npos)
        << text;
}

TEST(Concurrency, TwoHundredSlowRequestsRunAtTheSameTime) {
    // Answers each request after a second with the number in its path.
    RawHttpServer server([](const std::string& request) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The number lies between "/slow/" (6 characters) and the next space; "GET /slow/17
        // HTTP/1.1" gives 17.
        std::size_t start = request.find("/slow/") + 6;
        std::string body =
            "{\"n\":" + request.substr(start, request.find(' ', start) - start) + "}";
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    HttpClient client = test_client();

    constexpr int total = 200;
    std::atomic<int> correct{0};
    // The latch counts completions, not sends, so the wait below lasts until all 200 callbacks
    // have run.
    std::latch finished(total);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {  // handed over from several threads at once
        senders.emplace_back([&, t] {
            // Thread t sends n = t, t+4, t+8 and so on, so the four threads cover 0 to 199 once
            // each; thread 1 sends 1, 5, 9 and onward.
            for (int n = t; n < total; n += 4) {
                HttpRequest request{server.url("/slow/" + std::to_string(n)), {}, {}, {}, {}};
                send_http_request(client, request, [&, n](HttpOutcome outcome) {
                    // A failure or a body with the wrong number leaves correct unchanged but still
                    // counts the latch down.
                    if (outcome && body_value(outcome.value().body) == Json{{"n", n}}) {
                        ++correct;
                    }
                    finished.count_down();
                });
            }
        });
    }
    for (auto& sender : senders) {
        // Joining only ends the sending; answers may still be pending, which is why the latch wait
        // follows.
        sender.join();
    }
    finished.wait();
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(correct, total);
    // One after another they would need 200 s.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(Pool, ReusesAConnectionUntilItHasBeenIdleTooLong) {
    LoopbackServer server;
    // The server keeps idle connections for 30 seconds, so a new connection after the pause must
    // come from the client's 1-second idle lifetime.
    server.server().set_keep_alive_timeout(30);
    server.server().Get("/port", [](const httplib::Request& req, httplib::Response& res) {
        // The server reports the client's source port, so the same port means the same TCP
        // connection.
        res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    server.start();
    HttpClientOptions options = test_client_options();
    options.idle_connection_lifetime = std::chrono::seconds(1);
    HttpClient client = test_client(options);
    auto port = [&] { return perform(client, {{"url", server.url("/port")}}).record["data"]; };

    Json first = port();
    EXPECT_EQ(port(), first) << "the second request reuses the connection";
    // 2.2 seconds is more than twice the 1-second idle lifetime.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_NE(port(), first) << "a connection idle for longer than its lifetime is not reused";
}

TEST(Lifetime, StoppingTheClientAnswersEveryRequestInFlight) {
    HoldingServer server;
    std::atomic<int> failed{0};
    {
        // The client is destroyed at the end of this block while the three requests still wait on
        // the server. Each completion must then run with a failure before the check after the
        // block.
        HttpClient client = test_client();
        for (int i = 0; i < 3; ++i) {
            send_http_request(client, HttpRequest{server.url(), {}, {}, {}, {}},
                              [&](HttpOutcome outcome) { failed += outcome ? 0 : 1; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(failed, 3);
}

TEST(Lifetime, TheLastCopyMayGoInsideACompletion) {
    LoopbackServer server;
    server.server().Get("/", [](const auto&, auto& res) { res.set_content("x", "text/plain"); });
    server.start();
    // The shared optional may end up owned only by the completion, so client->reset() inside the
    // completion can destroy the HttpClient from within its own callback.
    auto client = std::make_shared<std::optional<HttpClient>>(test_client());
    std::promise<void> done;
    send_http_request(client->value(), HttpRequest{server.url("/"), {}, {}, {}, {}},
                      [client, &done](HttpOutcome) mutable {
                          client->reset();
                          done.set_value();
                      });
    client.reset();
    // The ten-second bound turns a hang into a failure instead of a blocked test.
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace zr::bridge
