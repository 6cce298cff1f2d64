/*
 * Tests the steps around an HTTP request that need no network. read_http_request turns page JSON
 * in object or array form into an HttpRequest. http_call_for checks the method and builds the body
 * and headers. http_response_record and body_value turn a result into the record a page receives.
 * The read helper records a parse failure but returns an empty request, so the expectations after
 * it still run.
 */
#include "bridge/http_request.h"

#include <gtest/gtest.h>

namespace zr::bridge {
namespace {

HttpRequest read(const char* json) {
    auto request = read_http_request(Json::parse(json));
    EXPECT_TRUE(request.ok()) << request.error().message;
    return request.ok() ? request.value() : HttpRequest{};
}

TEST(ReadHttpRequest, ObjectFormWithNullsAsAbsentAndExtrasIgnored) {
    // Null counts as absent, unknown members such as connectTimeout are ignored, and only the
    // exact "blob" sets wants_blob.
    HttpRequest request =
        read(R"({"url":"http://h/","method":null,"headers":{"B":"2","a":"1"},"data":null,)"
             R"("responseType":"blob","connectTimeout":5})");
    EXPECT_EQ(request.url, "http://h/");
    EXPECT_EQ(request.method, std::nullopt);
    EXPECT_EQ(request.headers, (HeaderList{{"B", "2"}, {"a", "1"}}));
    EXPECT_EQ(request.data, std::nullopt);
    EXPECT_TRUE(wants_blob(request));
}

TEST(ReadHttpRequest, ArrayFormInDeclarationOrder) {
    // The positions are url, method, headers, data and responseType; "Blob" in another letter case
    // does not select base64.
    HttpRequest request = read(R"(["http://h/x","post",{"X":"1"},{"k":[1,2]},"Blob"])");
    EXPECT_EQ(request.url, "http://h/x");
    EXPECT_EQ(request.method, "post");
    EXPECT_EQ(request.headers, (HeaderList{{"X", "1"}}));
    EXPECT_EQ(request.data, Json::parse(R"({"k":[1,2]})"));
    EXPECT_FALSE(wants_blob(request));
}

TEST(ReadHttpRequest, DataKeepsFalsyValuesButNotNull) {
    // Only null means no data; false, "" and 0 are real bodies.
    EXPECT_EQ(read(R"({"url":"u","data":false})").data, Json(false));
    EXPECT_EQ(read(R"({"url":"u","data":""})").data, Json(""));
    EXPECT_EQ(read(R"({"url":"u","data":0})").data, Json(0));
}

struct Rejected {
    const char* json;
    const char* complaint;
};
void PrintTo(const Rejected& c, std::ostream* os) {
    *os << testing::PrintToString(c.json);
}

class ReadHttpRequestRejects : public testing::TestWithParam<Rejected> {};

TEST_P(ReadHttpRequestRejects, WithTheReadersComplaint) {
    auto request = read_http_request(Json::parse(GetParam().json));
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().message, GetParam().complaint);
}

// Reading fails on a wrong type for any field, on headers that are not a map or hold non-strings,
// on arrays of other than five elements, and on a top level that is neither object nor array.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadHttpRequestRejects,
    testing::Values(
        Rejected{R"({"method":"GET"})", "missing field `url`"},
        Rejected{R"({"url":null})", "invalid type: null, expected a string"},
        Rejected{R"({"url":5})", "invalid type: integer `5`, expected a string"},
        Rejected{R"({"url":"u","method":1})", "invalid type: integer `1`, expected a string"},
        Rejected{R"({"url":"u","headers":[]})", "invalid type: sequence, expected a map"},
        Rejected{R"({"url":"u","headers":{"a":1}})",
                 "invalid type: integer `1`, expected a string"},
        Rejected{R"({"url":"u","responseType":true})",
                 "invalid type: boolean `true`, expected a string"},
        Rejected{R"(["u",null,null,null])",
                 "invalid length 4, expected struct HttpRequest with 5 elements"},
        Rejected{R"(["u",null,null,null,null,null])",
                 "invalid length 6, expected fewer elements in array"},
        Rejected{R"("http://h/")",
                 "invalid type: string \"http://h/\", expected struct HttpRequest"},
        Rejected{R"(null)", "invalid type: null, expected struct HttpRequest"}));

struct MethodCase {
    const char* json;
    const char* method;
};

TEST(HttpCallFor, UpperCasesTheMethodOrRefusesIt) {
    // The method defaults to GET and is upper-cased; a long s upper-cases to S, giving PROSFIND.
    for (const auto& [json, method] :
         std::initializer_list<MethodCase>{{R"({"url":"u"})", "GET"},
                                           {R"({"url":"u","method":"delete"})", "DELETE"},
                                           {R"({"url":"u","method":"pro\u017Ffind"})", "PROSFIND"},
                                           {R"({"url":"u","method":"M-SEARCH"})", "M-SEARCH"}}) {
        auto call = http_call_for(read(json));
        ASSERT_TRUE(call.ok()) << json;
        EXPECT_EQ(call.value().method, method);
    }
    // An empty method, one with a space, one that is non-ASCII after upper-casing, and one
    // carrying CR/LF are each refused with the same message.
    for (const char* json :
         {R"({"url":"u","method":""})", R"({"url":"u","method":"GE T"})",
          R"({"url":"u","method":"G\u00e4T"})", R"({"url":"u","method":"GET\r\n"})"}) {
        auto call = http_call_for(read(json));
        ASSERT_FALSE(call.ok()) << json;
        EXPECT_EQ(call.error().message, "invalid HTTP method");
    }
}

struct BodyCase {
    const char* json;
    std::optional<std::string> body;
    HeaderList headers;
};
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.json);
}

class HttpCallBody : public testing::TestWithParam<BodyCase> {};

TEST_P(HttpCallBody, IsCompactJsonWithItsContentType) {
    auto call = http_call_for(read(GetParam().json));
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(call.value().body, GetParam().body);
    EXPECT_EQ(call.value().headers, GetParam().headers);
}

// Without data there is no body. Otherwise the body is compact JSON with sorted keys and raw
// non-ASCII, plus a lower-case content-type unless the page set one in any letter case, whose
// spelling is kept. A page content type without data stays, with no body.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpCallBody,
    testing::Values(
        BodyCase{R"({"url":"u"})", std::nullopt, {}},
        BodyCase{R"({"url":"u","data":null})", std::nullopt, {}},
        BodyCase{
            R"({"url":"u","data":"text"})", "\"text\"", {{"content-type", "application/json"}}},
        BodyCase{R"({"url":"u","data":{"b":[1, 2.5],"a":{"d":null,"c":"\u00e4"}}})",
                 R"({"a":{"c":"ä","d":null},"b":[1,2.5]})",
                 {{"content-type", "application/json"}}},
        BodyCase{
            R"({"url":"u","method":"GET","data":1})", "1", {{"content-type", "application/json"}}},
        BodyCase{R"({"url":"u","headers":{"Content-Type":"application/json"},"data":{}})",
                 "{}",
                 {{"Content-Type", "application/json"}}},
        BodyCase{R"({"url":"u","headers":{"CONTENT-TYPE":"text/plain"},"data":[]})",
                 "[]",
                 {{"CONTENT-TYPE", "text/plain"}}},
        BodyCase{R"({"url":"u","headers":{"Content-Type":"text/plain"}})",
                 std::nullopt,
                 {{"Content-Type", "text/plain"}}}));

TEST(HttpResponseRecord, HasItsMembersInOrder) {
    // Record members come out as status, headers, data, url, while the keys of a parsed body come
    // out sorted.
    HttpResult result{200, {{"x-a", "1"}}, R"({"b":1,"a":2})", "http://h/"};
    EXPECT_EQ(http_response_record(result, false).dump(),
              R"({"status":200,"headers":{"x-a":"1"},"data":{"a":2,"b":1},"url":"http://h/"})");
}

TEST(HttpResponseRecord, HeadersKeepTheLastValueAndOnlyVisibleAscii) {
    // A repeated name keeps its last value. A value with non-ASCII bytes becomes empty, while tab,
    // space and "~", the highest visible ASCII character, stay.
    HttpResult result{404,
                      {{"set-cookie", "a=1"},
                       {"x-name", "Gr\xC3\xBC\xC3\x9F"},
                       {"set-cookie", "b=2"},
                       {"x-tab", "a\tb ~"},
                       {"x-empty", ""}},
                      "",
                      "http://h/"};
    auto record = http_response_record(result, false);
    EXPECT_EQ(record["status"], 404);
    EXPECT_EQ(record["headers"],
              (Json{{"set-cookie", "b=2"}, {"x-name", ""}, {"x-tab", "a\tb ~"}, {"x-empty", ""}}));
}

TEST(HttpResponseRecord, BlobIsBase64OfTheExactBytes) {
    // The explicit length 9 keeps the trailing NUL byte; 9 bytes encode to 9 / 3 * 4 = 12 base64
    // characters.
    HttpResult result{200, {}, std::string("{\"a\":1}\xFF\x00", 9), "http://h/"};
    EXPECT_EQ(http_response_record(result, true)["data"], "eyJhIjoxff8A");
    EXPECT_EQ(http_response_record(HttpResult{200, {}, "", "u"}, true)["data"], "");
}

struct BodyValueCase {
    std::string body;
    Json expected;
};
// Only the first 40 characters are printed, so long bodies stay readable in test output.
void PrintTo(const BodyValueCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.body.substr(0, 40));
}

class BodyValue : public testing::TestWithParam<BodyValueCase> {};

TEST_P(BodyValue, IsJsonWhenTheWholeBodyParsesElseText) {
    EXPECT_EQ(body_value(GetParam().body), GetParam().expected);
}

// Whitespace around JSON is allowed, while trailing text or an empty body gives text, and invalid
// UTF-8 becomes replacement sequences even inside JSON strings. Nesting of 128 levels parses, but
// 129 levels fall back to text, as do 50000 unclosed braces. Brackets inside a string, after an
// escaped quote, do not count toward the depth.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyValue,
    testing::Values(BodyValueCase{" \n{\"b\":1,\"a\":[true,null]}\r\n ",
                                  Json::parse(R"({"a":[true,null],"b":1})")},
                    BodyValueCase{"{\"a\":1} trailing", Json("{\"a\":1} trailing")},
                    BodyValueCase{"", Json("")}, BodyValueCase{"42", Json(42)},
                    BodyValueCase{"\"quoted\"", Json("quoted")},
                    BodyValueCase{"<html>\xC3\xA4</html>", Json("<html>\xC3\xA4</html>")},
                    BodyValueCase{"bad \xFF\xFE end", Json("bad \xEF\xBF\xBD\xEF\xBF\xBD end")},
                    BodyValueCase{"{\"a\":\"\xFF\"}", Json::parse("{\"a\":\"\xEF\xBF\xBD\"}")},
                    BodyValueCase{std::string(128, '[') + std::string(128, ']'),
                                  Json::parse(std::string(128, '[') + std::string(128, ']'))},
                    BodyValueCase{std::string(129, '[') + std::string(129, ']'),
                                  Json(std::string(129, '[') + std::string(129, ']'))},
                    BodyValueCase{std::string(50000, '{'), Json(std::string(50000, '{'))},
                    BodyValueCase{"[\"\\\"" + std::string(200, '[') + "\"]",
                                  Json::array({"\"" + std::string(200, '[')})}));

}  // namespace
}  // namespace zr::bridge
