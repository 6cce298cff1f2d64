/*
 * Runs the HTTP client against local test servers and checks the record each answered request
 * produces: how the body becomes JSON, text or base64, how response headers are cut down, which
 * URL is reported, and how redirects, size limits and transport failures end. The Responses
 * fixture registers its routes on two loopback servers before starting them, so a test only builds
 * a request object and calls perform through get. BodyBound serves bodies of a chosen or endless
 * size to probe the 64 MiB limit. The Failures tests build their own client against an unused
 * port, a raw server or a holding server. Each failure is checked by its exact error text, which
 * names the stage and the URL.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/text_codec.h"
#include "child_process.h"
#include "http_test_support.h"
#include "loopback_server.h"
#include "raw_http_server.h"

namespace zr::bridge {
namespace {

// Answers with what it received: method, body, and the request headers by lower-case name.
void echo(const httplib::Request& request, httplib::Response& response) {
    // Names are lower-cased so tests can look headers up however the client spelled them; if two
    // names differ only in case, the one iterated later overwrites the earlier value.
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        headers[lower] = value;
    }
    response.set_content(
        Json{{"method", request.method}, {"body", request.body}, {"headers", headers}}.dump(),
        "application/json");
}

// Fixture with two servers: server_ carries all routes, and other_ answers /echo only, giving
// redirects a target with a different address so credential handling across hosts can be observed.
class Responses : public testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.server();
        s.Get("/body/json", [](const auto&, auto& res) {
            // Whitespace and CR/LF around the JSON must not stop the body from being parsed.
            res.set_content(" \n{\"b\":1,\"a\":[true]} \r\n", "application/json");
        });
        // Valid JSON followed by extra text, so the whole body does not parse and comes back as
        // text.
        s.Get("/body/trailing",
              [](const auto&, auto& res) { res.set_content("{\"a\":1} x", "text/plain"); });
        s.Get("/body/empty", [](const auto&, auto& res) { res.set_content("", "text/plain"); });
        // Two bytes that are not valid UTF-8, to check they are replaced in text mode and kept
        // exactly in blob mode.
        s.Get("/body/invalid-utf8",
              [](const auto&, auto& res) { res.set_content("ok \xFF\xFE!", "text/plain"); });
        s.Get("/headers", [](const auto&, auto& res) {
            // A value with bytes outside visible ASCII, a name set twice, a value with a tab, and
            // a mixed-case content type that must reach the record unchanged.
            res.set_header("X-Utf8", "Gr\xC3\xBC\xC3\x9F");
            res.set_header("X-Twice", "first");
            res.set_header("X-Twice", "second");
            res.set_header("X-Tab", "a\tb");
            res.set_content("x", "Text/Plain");
        });
        // Answers with the status taken from the path and a JSON body, so error statuses can be
        // checked for a parsed body.
        s.Get(R"(/status/(\d+))", [](const auto& req, auto& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("{\"error\":true}", "application/json");
        });
        // Each step redirects to the next lower number until 0 answers "done"; /redirect/n
        // therefore costs n redirects, e.g. /redirect/2 goes to 1, then to 0.
        s.Get(R"(/redirect/(\d+))", [](const auto& req, auto& res) {
            int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_content("done", "text/plain");
            } else {
                res.set_redirect("/redirect/" + std::to_string(left - 1), 302);
            }
        });
        // Redirects to /echo with the status taken from the path; registered for POST, PUT and GET
        // so every method-rewriting case reaches it.
        auto redirect_to_echo = [](const auto& req, auto& res) {
            res.set_redirect("/echo", std::stoi(req.matches[1]));
        };
        s.Post(R"(/moved/(\d+))", redirect_to_echo);
        s.Put(R"(/moved/(\d+))", redirect_to_echo);
        s.Get(R"(/moved/(\d+))", redirect_to_echo);
        s.Get("/to-ftp",
              [](const auto&, auto& res) { res.set_redirect("ftp://127.0.0.1/x", 302); });
        // other_.url is read when the route runs, after both servers have started.
        s.Get("/to-other",
              [this](const auto&, auto& res) { res.set_redirect(other_.url("/echo"), 302); });
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        other_.server().Get("/echo", echo);
        server_.start();
        other_.start();
    }

    // Sends a request made of extra plus the url of path on server_; a url already in extra is
    // overwritten.
    Answer get(const std::string& path, Json extra = Json::object()) {
        extra["url"] = server_.url(path);
        return perform(client_, extra);
    }

    LoopbackServer server_;
    LoopbackServer other_;
    HttpClient client_ = test_client();
};

TEST_F(Responses, DataIsJsonTextOrBase64) {
    struct Case {
        const char* path;
        Json extra;
        Json data;
    };
    // Only the exact responseType "blob" selects base64, so "Blob" still yields parsed JSON. An
    // empty body is "" in both modes, and in text mode each invalid byte becomes one replacement
    // sequence.
    for (const auto& [path, extra, data] : std::initializer_list<Case>{
             {"/body/json", Json::object(), Json::parse(R"({"a":[true],"b":1})")},
             {"/body/trailing", Json::object(), "{\"a\":1} x"},
             {"/body/empty", Json::object(), ""},
             {"/body/empty", {{"responseType", "blob"}}, ""},
             {"/body/invalid-utf8", Json::object(), "ok \xEF\xBF\xBD\xEF\xBF\xBD!"},
             {"/body/invalid-utf8", {{"responseType", "blob"}}, "b2sg//4h"},
             {"/body/json", {{"responseType", "Blob"}}, Json::parse(R"({"a":[true],"b":1})")},
             {"/body/trailing", {{"responseType", "blob"}}, "eyJhIjoxfSB4"}}) {
        Answer answer = get(path, extra);
        ASSERT_TRUE(answer.ok) << path << ": " << answer.error;
        EXPECT_EQ(answer.record["data"], data) << path << " " << extra.dump();
        EXPECT_EQ(answer.record["status"], 200);
    }
}

TEST_F(Responses, HeadersAreLowerCaseVisibleAsciiAndTheLastValue) {
    Answer answer = get("/headers");
    ASSERT_TRUE(answer.ok) << answer.error;
    const Json& headers = answer.record["headers"];
    // Header values keep their letter case; only names are lower-cased.
    EXPECT_EQ(headers["content-type"], "Text/Plain");
    // A value containing non-ASCII bytes becomes an empty string.
    EXPECT_EQ(headers["x-utf8"], "");
    // Of a repeated header only the last value is kept.
    EXPECT_EQ(headers["x-twice"], "second");
    // A tab is allowed in a value, unlike non-ASCII bytes.
    EXPECT_EQ(headers["x-tab"], "a\tb");
    EXPECT_EQ(headers["content-length"], "1");
    for (const auto& [name, value] : headers.items()) {
        EXPECT_EQ(name, ascii_lower(name));
    }
}

TEST_F(Responses, ErrorStatusesResolveNormally) {
    // Error statuses still resolve with ok set, and the body is parsed as usual.
    for (int status : {404, 500}) {
        Answer answer = get("/status/" + std::to_string(status));
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.record["status"], status);
        EXPECT_EQ(answer.record["data"], Json({{"error", true}}));
    }
}

TEST_F(Responses, UrlIsTheNormalisedFinalAddress) {
    std::string upper = server_.url("/redirect/1");
    // The scheme is upper-cased; the reported URL must come back in lower case and point at the
    // end of the single redirect.
    upper.replace(0, 4, "HTTP");
    Answer answer = perform(client_, {{"url", upper}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.record["url"], server_.url("/redirect/0"));

    // A URL with no path is reported with "/" appended; no route serves "/", hence the 404.
    std::string bare = server_.url("");
    Answer root = perform(client_, {{"url", bare}});
    ASSERT_TRUE(root.ok) << root.error;
    EXPECT_EQ(root.record["url"], bare + "/");
    EXPECT_EQ(root.record["status"], 404);
}

TEST_F(Responses, TenRedirectsAreFollowedAndAnEleventhFails) {
    // /redirect/10 takes exactly ten redirects and is accepted.
    Answer ten = get("/redirect/10");
    ASSERT_TRUE(ten.ok) << ten.error;
    EXPECT_EQ(ten.record["status"], 200);
    EXPECT_EQ(ten.record["data"], "done");
    EXPECT_EQ(ten.record["url"], server_.url("/redirect/0"));

    // /redirect/11 needs eleven: the answer from /redirect/1 carries the eleventh redirect, so the
    // error names that URL.
    Answer eleven = get("/redirect/11");
    ASSERT_FALSE(eleven.ok);
    EXPECT_EQ(eleven.error,
              "error following redirect for url (" + server_.url("/redirect/1") + ")");
}

TEST_F(Responses, RedirectsChangeTheMethodAsBrowsersDo) {
    struct Case {
        const char* method;
        int status;
        const char* method_after;
        const char* body_after;
    };
    // 301 and 302 turn POST into GET and 303 turns PUT into GET, each dropping the body; 307 and
    // 308 resend method and body unchanged.
    for (const auto& [method, status, method_after, body_after] :
         std::initializer_list<Case>{{"POST", 301, "GET", ""},
                                     {"POST", 302, "GET", ""},
                                     {"PUT", 303, "GET", ""},
                                     {"POST", 307, "POST", "{\"k\":1}"},
                                     {"PUT", 308, "PUT", "{\"k\":1}"}}) {
        Answer answer =
            get("/moved/" + std::to_string(status), {{"method", method}, {"data", {{"k", 1}}}});
        ASSERT_TRUE(answer.ok) << answer.error;
        const Json& seen = answer.record["data"];
        EXPECT_EQ(seen["method"], method_after) << method << " " << status;
        EXPECT_EQ(seen["body"], body_after) << method << " " << status;
        // The content type follows the body: it is present exactly when a body is resent.
        EXPECT_EQ(seen["headers"].contains("content-type"), *body_after != '\0') << status;
    }
}

TEST_F(Responses, CredentialsStayWithTheirHost) {
    Json credentials = {
        {"headers", {{"Authorization", "Bearer t"}, {"Cookie", "c=1"}, {"X-Kept", "1"}}}};
    // A redirect on the same server keeps the Authorization header.
    Answer same = get("/moved/302", credentials);
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.record["data"]["headers"]["authorization"], "Bearer t");

    // A redirect to the other server drops Authorization and Cookie but keeps the page's other
    // headers.
    Answer other = get("/to-other", credentials);
    ASSERT_TRUE(other.ok) << other.error;
    const Json& headers = other.record["data"]["headers"];
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_FALSE(headers.contains("cookie"));
    EXPECT_EQ(headers["x-kept"], "1");
    EXPECT_EQ(other.record["url"], other_.url("/echo"));
}

TEST_F(Responses, RedirectToAnotherSchemeFails) {
    // A redirect to ftp is refused, and the error names the URL that sent it.
    Answer answer = get("/to-ftp");
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "error following redirect for url (" + server_.url("/to-ftp") + ")");
}

// Serves `size` bytes of 'x' under /sized/<size>, and an endless body under /endless.
class BodyBound : public testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.server();
        s.Get(R"(/sized/(\d+))", [](const auto& req, auto& res) {
            std::size_t size = std::stoull(req.matches[1]);
            // The provider is called with a growing offset until size bytes are out; each call
            // writes at most one 64 KiB chunk.
            res.set_content_provider(
                size, "application/octet-stream",
                [](std::size_t offset, std::size_t length, auto& sink) {
                    static const std::string chunk(1 << 16, 'x');
                    return sink.write(chunk.data(), std::min(length, chunk.size())) || offset > 0;
                });
        });
        s.Get("/endless", [](const auto&, auto& res) {
            // Chunked and never ending: each call writes another 64 KiB, so only the client's
            // bound stops the transfer.
            res.set_chunked_content_provider("audio/mpeg", [](std::size_t, auto& sink) {
                static const std::string chunk(1 << 16, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        server_.start();
    }

    LoopbackServer server_;
    HttpClient client_ = test_client();
};

TEST_F(BodyBound, AnEndlessBodyEndsTheRequestWithTheBound) {
    // The client must abort at the bound rather than read forever; the error names the limit and
    // the URL.
    Answer answer = perform(client_, {{"url", server_.url("/endless")}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error,
              "response body larger than 64 MiB for url (" + server_.url("/endless") + ")");
    // The client goes on serving.
    Answer next = perform(client_, {{"url", server_.url("/sized/3")}});
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_EQ(next.record["data"], "xxx");
}

TEST_F(BodyBound, ABodyOfExactlyTheBoundIsRead) {
    // 64 MiB is 67108864 bytes; its base64 has (67108864 + 2) / 3 * 4 = 89478488 characters, which
    // shows the whole body arrived. One byte more is refused.
    constexpr std::size_t bound = 64u << 20;
    Answer whole = perform(client_, {{"url", server_.url("/sized/" + std::to_string(bound))},
                                     {"responseType", "blob"}});
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.record["data"].get_ref<const std::string&>().size(), (bound + 2) / 3 * 4);
    std::string over = server_.url("/sized/" + std::to_string(bound + 1));
    Answer more = perform(client_, {{"url", over}, {"responseType", "blob"}});
    ASSERT_FALSE(more.ok);
    EXPECT_EQ(more.error, "response body larger than 64 MiB for url (" + over + ")");
}

TEST(Failures, RefusedConnectionNamesTheSendingStage) {
    HttpClient client = test_client();
    // Nothing listens on a port from free_port, so the connection fails and the error names the
    // sending stage.
    std::string url = "http://127.0.0.1:" + std::to_string(test_peers::free_port()) + "/x";
    Answer answer = perform(client, {{"url", url}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "error sending request for url (" + url + ")");
}

TEST(Failures, BodyCutShortNamesTheReadingStage) {
    // The head promises 100 bytes but only 5 are sent, so the failure falls in the reading stage.
    RawHttpServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
    HttpClient client = test_client();
    Answer answer = perform(client, {{"url", raw.url("/cut")}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "error reading response body for url (" + raw.url("/cut") + ")");
}

TEST(Failures, AServerThatStallsEndsTheRequest) {
    HoldingServer server;
    HttpClientOptions options = test_client_options();
    // A 1 second stall limit keeps the test short; the stall is reported as the sending stage.
    options.stall_timeout = std::chrono::seconds(1);
    HttpClient client = test_client(options);
    Answer answer = perform(client, {{"url", server.url()}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "error sending request for url (" + server.url() + ")");
}

}  // namespace
}  // namespace zr::bridge
