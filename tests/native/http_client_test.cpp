/*
 * Checks the bytes the HTTP client puts on the wire for a page's request by sending it to a
 * RawHttpServer, which records each raw request, and splitting the result with WireRequest. Each
 * WireFormat case gives a request object and the exact request line, the header lines that must
 * appear, the names that must not, and the body. FramingHeaders checks that page headers which
 * would change message framing are dropped, so a kept-alive connection can still serve the next
 * request. Refused checks that invalid input fails before any request reaches the server. Single
 * tests cover bodiless HEAD requests, a content type without data, and credentials in the URL.
 */
#include "bridge/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"
#include "http_test_support.h"
#include "loopback_server.h"
#include "raw_http_server.h"

namespace zr::bridge {
namespace {

// The request as it went over the wire: request line, header lines, body.
struct WireRequest {
    std::string request_line;
    std::vector<std::string> header_lines;
    // Everything after the first blank line, or empty when the raw text has none.
    std::string body;

    // Splits at the first CRLFCRLF; without one, the whole text is the head. For "GET /
    // HTTP/1.1\r\nA: 1", the first pass takes characters 0 to 14 as the request line. The second
    // pass finds no CRLF, clamps end to the size 20 and takes "A: 1". start then becomes 22 and
    // the loop stops.
    explicit WireRequest(const std::string& raw) {
        std::size_t head_end = raw.find("\r\n\r\n");
        std::string head = raw.substr(0, head_end);
        body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
        std::size_t start = 0;
        while (start <= head.size()) {
            // npos is clamped to the head size so the last line, which has no CRLF after it, is
            // still taken.
            std::size_t end = std::min(head.find("\r\n", start), head.size());
            (request_line.empty() ? request_line : header_lines.emplace_back()) =
                head.substr(start, end - start);
            start = end + 2;
        }
    }
    // Lines whose name is `name` in any letter case.
    std::vector<std::string> lines_named(std::string_view name) const {
        std::vector<std::string> found;
        for (const auto& line : header_lines) {
            // The name is the text before the first colon; only this side is lower-cased, so
            // callers must pass name in lower case.
            std::string lower = line.substr(0, line.find(':'));
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            if (lower == name) {
                found.push_back(line);
            }
        }
        return found;
    }
};

// One row of the wire table; lines are matched verbatim, so the letter case of each name is part
// of the expectation.
struct WireCase {
    const char* name;
    Json request;  // without url; the test adds the server's "/p"
    std::string request_line;
    std::vector<std::string> lines;    // must be there, exactly as written
    std::vector<std::string> missing;  // names that must not be there
    std::string body;
};
// Lets gtest print a case by its name.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class WireFormat : public testing::TestWithParam<WireCase> {};

TEST_P(WireFormat, SendsWhatThePageAskedFor) {
    RawHttpServer raw;
    HttpClient client = test_client();
    Json request = GetParam().request;
    request["url"] = raw.url("/p");
    Answer answer = perform(client, request);
    ASSERT_TRUE(answer.ok) << answer.error;
    // The body "ok" is what the raw server answers with here.
    EXPECT_EQ(answer.record["data"], "ok");

    // Exactly one request: nothing is retried or sent twice.
    ASSERT_EQ(raw.requests().size(), 1u);
    WireRequest wire(raw.requests().front());
    EXPECT_EQ(wire.request_line, GetParam().request_line);
    for (const auto& line : GetParam().lines) {
        EXPECT_NE(std::find(wire.header_lines.begin(), wire.header_lines.end(), line),
                  wire.header_lines.end())
            << line << " missing in\n"
            << raw.requests().front();
    }
    for (const auto& name : GetParam().missing) {
        EXPECT_TRUE(wire.lines_named(name).empty()) << name << " in\n" << raw.requests().front();
    }
    // The content type appears once when there is a body, even when the page supplied its own, and
    // not at all without a body.
    EXPECT_EQ(wire.lines_named("content-type").size(), GetParam().body.empty() ? 0u : 1u);
    EXPECT_EQ(wire.body, GetParam().body);
}

// Names that would announce or frame a body, expected absent when none is sent.
const std::vector<std::string> no_body = {"content-type", "content-length", "expect",
                                          "transfer-encoding"};

// Page header names go out lower-cased. The User-Agent, Accept and Content-Length the client adds
// itself keep their capitals, while the content-type it adds is lower-case. Data goes out as
// compact JSON with sorted keys and raw non-ASCII, so "text" becomes 6 bytes with its quotes, and
// a GET carries its data too. Methods are upper-cased, and a dotless i becomes I.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireFormat,
    testing::Values(
        WireCase{"missing_method_is_get",
                 Json::object(),
                 "GET /p HTTP/1.1",
                 {"User-Agent: ZENTROVA-Radio-Desktop", "Accept: */*"},
                 no_body,
                 ""},
        WireCase{
            "lower_case_delete", {{"method", "delete"}}, "DELETE /p HTTP/1.1", {}, no_body, ""},
        WireCase{"other_token_method",
                 {{"method", "m-search"}},
                 "M-SEARCH /p HTTP/1.1",
                 {},
                 no_body,
                 ""},
        WireCase{
            "dotless_i_method", {{"method", "l\u0131st"}}, "LIST /p HTTP/1.1", {}, no_body, ""},
        WireCase{"post_with_null_data",
                 {{"method", "post"}, {"data", nullptr}},
                 "POST /p HTTP/1.1",
                 {},
                 {"content-type", "expect"},
                 ""},
        WireCase{"string_data_keeps_its_quotes",
                 {{"method", "POST"}, {"data", "text"}},
                 "POST /p HTTP/1.1",
                 {"content-type: application/json", "Content-Length: 6"},
                 {"expect"},
                 "\"text\""},
        WireCase{
            "object_data_sorted_and_compact",
            {{"method", "PUT"}, {"data", {{"z", 1}, {"a", {{"y", "\u00e4"}, {"b", nullptr}}}}}},
            "PUT /p HTTP/1.1",
            {"content-type: application/json"},
            {},
            "{\"a\":{\"b\":null,\"y\":\"\u00e4\"},\"z\":1}"},
        WireCase{"get_with_data_sends_the_body",
                 {{"data", {1, 2}}},
                 "GET /p HTTP/1.1",
                 {"content-type: application/json"},
                 {},
                 "[1,2]"},
        WireCase{"page_content_type_is_the_only_one",
                 {{"method", "POST"},
                  {"headers", {{"Content-Type", "application/json"}}},
                  {"data", Json::object()}},
                 "POST /p HTTP/1.1",
                 {"content-type: application/json"},
                 {},
                 "{}"},
        WireCase{"page_content_type_wins",
                 {{"method", "POST"},
                  {"headers", {{"CONTENT-TYPE", "text/plain"}}},
                  {"data", Json::array()}},
                 "POST /p HTTP/1.1",
                 {"content-type: text/plain"},
                 {},
                 "[]"},
        WireCase{"names_differing_in_case_go_out_twice",
                 {{"headers", {{"X-Twice", "1"}, {"x-twice", "2"}}}},
                 "GET /p HTTP/1.1",
                 {"x-twice: 1", "x-twice: 2"},
                 {"X-Twice"},
                 ""},
        WireCase{"page_accept_replaces_the_default",
                 {{"headers", {{"Accept", "application/json"}}}},
                 "GET /p HTTP/1.1",
                 {"accept: application/json"},
                 {},
                 ""},
        WireCase{"page_user_agent_replaces_the_default",
                 {{"headers", {{"User-Agent", "page"}}}},
                 "GET /p HTTP/1.1",
                 {"user-agent: page"},
                 {},
                 ""},
        WireCase{"utf8_and_empty_values",
                 {{"headers", {{"X-Name", "Gr\u00fc\u00df"}, {"X-Empty", ""}}}},
                 "GET /p HTTP/1.1",
                 {"x-name: Gr\u00fc\u00df", "x-empty:"},
                 {},
                 ""}));

// A page's content type is sent even without data, but no Content-Length and no body follow it.
TEST(WireFormat, ContentTypeWithoutDataGoesOutWithoutABody) {
    RawHttpServer raw;
    HttpClient client = test_client();
    Answer answer =
        perform(client, {{"url", raw.url("/p")}, {"headers", {{"Content-Type", "text/plain"}}}});
    ASSERT_TRUE(answer.ok) << answer.error;
    WireRequest wire(raw.requests().at(0));
    EXPECT_EQ(wire.lines_named("content-type"),
              std::vector<std::string>{"content-type: text/plain"});
    EXPECT_TRUE(wire.lines_named("content-length").empty());
    EXPECT_EQ(wire.body, "");
}

// Both HEAD answers announce 1000 bytes they do not carry; the client must not wait for them, or
// the GET that follows on the same connection could not be answered.
TEST(WireFormat, HeadGoesOutWithoutTheDataAndItsContentType) {
    // A HEAD answer announces the length of the body it does not carry.
    auto raw = RawHttpServer::kept_alive([](const std::string& request) -> std::string {
        return request.starts_with("HEAD ")
                   ? "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-Head: 1\r\n\r\n"
                   : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    });
    HttpClient client = test_client();
    // The page's own content type still goes out, as with any method.
    Answer typed = perform(client, {{"url", raw->url("/p")},
                                    {"method", "HEAD"},
                                    {"headers", {{"Content-Type", "text/plain"}}},
                                    {"data", "x"}});
    ASSERT_TRUE(typed.ok) << typed.error;
    Answer head =
        perform(client, {{"url", raw->url("/p")}, {"method", "head"}, {"data", {{"a", 1}}}});
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.record["status"], 200);
    EXPECT_EQ(head.record["headers"]["x-head"], "1");
    EXPECT_EQ(head.record["data"], "");
    Answer next = perform(client, {{"url", raw->url("/next")}});
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_EQ(next.record["data"], "ok");

    ASSERT_EQ(raw->requests().size(), 3u);
    // All three requests used the first connection, index 0, so the HEAD answers left it usable.
    EXPECT_EQ(raw->connections(), (std::vector<int>{0, 0, 0}));
    WireRequest with_type(raw->requests().at(0));
    EXPECT_EQ(with_type.lines_named("content-type"),
              std::vector<std::string>{"content-type: text/plain"});
    EXPECT_EQ(with_type.body, "");
    WireRequest wire(raw->requests().at(1));
    EXPECT_EQ(wire.request_line, "HEAD /p HTTP/1.1");
    // The second HEAD had object data, yet no length, type or transfer coding goes out.
    for (const char* name : {"content-type", "content-length", "transfer-encoding"}) {
        EXPECT_TRUE(wire.lines_named(name).empty()) << name << " in\n" << raw->requests().at(1);
    }
    EXPECT_EQ(wire.body, "");
}

TEST(WireFormat, CredentialsInTheAddressBecomeBasicAuthorization) {
    RawHttpServer raw;
    HttpClient client = test_client();
    std::string url = raw.url("/p?q=1");
    // Inserts percent-encoded userinfo after "//"; %65 and %40 decode to e and @.
    url.insert(url.find("//") + 2, "us%65r:p%40ss@");
    Answer answer = perform(client, {{"url", url}});
    ASSERT_TRUE(answer.ok) << answer.error;
    // The reported URL no longer carries the credentials.
    EXPECT_EQ(answer.record["url"], raw.url("/p?q=1"));
    WireRequest wire(raw.requests().at(0));
    // The request line holds only the path and query.
    EXPECT_EQ(wire.request_line, "GET /p?q=1 HTTP/1.1");
    EXPECT_EQ(wire.lines_named("authorization"),
              std::vector<std::string>{"authorization: Basic dXNlcjpwQHNz"});  // user:p@ss
}

// Headers of the page that would frame the message differently from what the client sends.
struct FramingCase {
    const char* name;
    Json headers;
    Json data;  // null: no body
};
void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class FramingHeaders : public testing::TestWithParam<FramingCase> {};

TEST_P(FramingHeaders, OfThePageAreDroppedAndTheConnectionStaysSound) {
    auto raw = RawHttpServer::kept_alive();
    HttpClient client = test_client();
    // POST with the page's framing headers; data is set only when the case has some, so null means
    // no body at all.
    Json first = {{"url", raw->url("/first")}, {"method", "POST"}, {"headers", GetParam().headers}};
    if (!GetParam().data.is_null()) {
        first["data"] = GetParam().data;
    }
    Answer answer = perform(client, first);
    ASSERT_TRUE(answer.ok) << answer.error;
    Answer second = perform(client, {{"url", raw->url("/second")}});
    ASSERT_TRUE(second.ok) << second.error;

    ASSERT_EQ(raw->requests().size(), 2u);
    EXPECT_EQ(raw->connections(), (std::vector<int>{0, 0})) << "the connection is reused";
    WireRequest wire(raw->requests().at(0));
    std::string body = GetParam().data.is_null() ? "" : GetParam().data.dump();
    EXPECT_EQ(wire.body, body);
    // Exactly one Content-Length, matching the real body: a bodiless POST still sends
    // "Content-Length: 0".
    EXPECT_EQ(wire.lines_named("content-length"),
              std::vector<std::string>{"Content-Length: " + std::to_string(body.size())});
    EXPECT_TRUE(wire.lines_named("transfer-encoding").empty()) << raw->requests().at(0);
    EXPECT_TRUE(wire.lines_named("connection").empty()) << raw->requests().at(0);
    std::string authority = raw->url("").substr(std::string("http://").size());
    // Host is the client's own value, not the page's.
    EXPECT_EQ(wire.lines_named("host"), std::vector<std::string>{"Host: " + authority});
    EXPECT_EQ(WireRequest(raw->requests().at(1)).request_line, "GET /second HTTP/1.1");
}

// Names come in varied letter case, and a Transfer-Encoding of gzip is dropped as well; the lambda
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Requests, FramingHeaders,
    testing::Values(
        FramingCase{
            "content_length_shorter_than_the_body", {{"Content-Length", "0"}}, {{"station", 2}}},
        FramingCase{"content_length_longer_than_the_body", {{"content-length", "99"}}, "x"},
        FramingCase{"content_length_without_a_body", {{"Content-Length", "5"}}, nullptr},
        FramingCase{
            "transfer_encoding_chunked", {{"Transfer-Encoding", "chunked"}}, {{"station", 2}}},
        FramingCase{"host_of_another_server", {{"Host", "elsewhere.example"}}, nullptr},
        FramingCase{"connection_close", {{"Connection", "close"}}, nullptr},
        FramingCase{"all_of_them_in_other_cases",
                    {{"CONTENT-LENGTH", "1"},
                     {"transfer-Encoding", "gzip"},
                     {"HOST", "x"},
                     {"connection", "upgrade"}},
                    Json::array({1, 2, 3})}),
    [](const auto& test) { return std::string(test.param.name); });

// A request that must fail before sending, and the start of its error.
struct RefusedCase {
    const char* name;
    Json request;  // "{url}" in url is replaced by the server's address
    std::string error_start;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, BeforeAnythingIsSent) {
    RawHttpServer raw;
    HttpClient client = test_client();
    Json request = GetParam().request;
    // A missing url defaults to "{url}"; the 5 and 6 passed to replace are the lengths of "{url}"
    // and "{port}".
    std::string url = request.value("url", "{url}");
    if (auto at = url.find("{url}"); at != std::string::npos) {
        url.replace(at, 5, raw.url("/p"));
    }
    if (auto at = url.find("{port}"); at != std::string::npos) {
        url.replace(at, 6, raw.url("").substr(std::string("http://127.0.0.1:").size()));
    }
    request["url"] = url;
    Answer answer = perform(client, request);
    ASSERT_FALSE(answer.ok);
    // rfind at position 0 tests for a prefix: a result of 0 means the error begins with
    // error_start.
    EXPECT_EQ(answer.error.rfind(GetParam().error_start, 0), 0u) << answer.error;
    // The message must be one line, even when the input carried CR/LF.
    EXPECT_EQ(answer.error.find('\n'), std::string::npos);
    // The server saw no request, so the refusal came before anything was sent.
    EXPECT_TRUE(raw.requests().empty());
}

// Method errors carry no URL, while build errors name the URL as given, whether relative or not.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    testing::Values(
        RefusedCase{"empty_method", {{"method", ""}}, "invalid HTTP method"},
        RefusedCase{"method_with_space", {{"method", "GE T"}}, "invalid HTTP method"},
        RefusedCase{"method_with_umlaut", {{"method", "g\u00e4t"}}, "invalid HTTP method"},
        RefusedCase{"relative_url", {{"url", "/api"}}, "error building request for url (/api)"},
        RefusedCase{"ftp_url",
                    {{"url", "ftp://127.0.0.1:{port}/p"}},
                    "error building request for url (ftp://"},
        RefusedCase{"bad_header_name",
                    {{"headers", {{"Bad Name", "x"}}}},
                    "error building request for url (http://127.0.0.1:"},
        RefusedCase{"header_value_with_line_break",
                    {{"headers", {{"X-A", "a\r\nInjected: 1"}}}},
                    "error building request for url (http://127.0.0.1:"}));

}  // namespace
}  // namespace zr::bridge
