#include "shell/invoke_message.h"

#include <gtest/gtest.h>

#include <string>

namespace shell = platform::shell;
using platform::shell::Json;

namespace {

TEST(InvokeMessages, WellFormedMessagesAreDecoded) {
    shell::DecodedMessage message = shell::decode_message(
        R"({"key":"k","cmd":"prefs_get","args":"{\"key\":\"zr_eq\",\"key\":\"zr_liked\"}"})");
    EXPECT_TRUE(message.error.empty());
    EXPECT_EQ(message.key, "k");
    EXPECT_EQ(message.command, "prefs_get");
    // The text as sent, a repeated member included, beside what the parser made of it.
    EXPECT_EQ(message.args_text, R"({"key":"zr_eq","key":"zr_liked"})");
    EXPECT_TRUE(message.args.is_object());
    shell::DecodedMessage bare = shell::decode_message(R"({"key":"k","cmd":"c"})");
    EXPECT_EQ(bare.args, Json::object());
    EXPECT_EQ(bare.args_text, "{}");
}

TEST(InvokeMessages, MalformedMessagesAreRefused) {
    for (const char* text :
         {"", "null", "[]", "{", R"({"cmd":"c"})", R"({"key":"k"})", R"({"key":1,"cmd":"c"})",
          R"({"key":"k","cmd":[]})", R"({"key":"k","cmd":"c","args":"{"})",
          R"({"key":"k","cmd":"c","args":{"a":1}})", "\xff\xfe"}) {
        EXPECT_EQ(shell::decode_message(text).error, "the invoke message is malformed") << text;
    }
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string message_with_args(const std::string& args_text) {
    return Json{{"key", "k"}, {"cmd", "http_request"}, {"args", args_text}}.dump();
}

TEST(InvokeMessages, ArgumentsNestedDeeperThanTheReaderAllowsAreRefusedBeforeUse) {
    shell::DecodedMessage deepest = shell::decode_message(message_with_args(nested(128)));
    EXPECT_TRUE(deepest.error.empty()) << deepest.error;
    EXPECT_EQ(shell::decode_message(message_with_args(nested(129))).error,
              "recursion limit exceeded at line 1 column 129");
    std::string far = "{\"req\":{\"url\":\"http://127.0.0.1/\",\"data\":\n" + nested(50000) + "}}";
    shell::DecodedMessage refused = shell::decode_message(message_with_args(far));
    EXPECT_EQ(refused.error, "recursion limit exceeded at line 2 column 127");
    EXPECT_TRUE(refused.args.is_null());
}

TEST(InvokeMessages, AMessageNestedTooDeeplyIsRefused) {
    std::string text = R"({"key":"k","cmd":"c","x":)" + nested(50000) + "}";
    EXPECT_EQ(shell::decode_message(text).error, "recursion limit exceeded at line 1 column 153");
}

TEST(InvokeMessages, RepliesCarryTheAnswerTextAsItIs) {
    // Members keep their order: the answer's text goes in unchanged.
    EXPECT_EQ(shell::encode_reply(true, R"({"z":1,"a":2})"),
              R"({"ok":true,"value":{"z":1,"a":2}})");
    EXPECT_EQ(Json::parse(shell::encode_reply(true, "null")),
              (Json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(Json::parse(shell::encode_reply(false, R"("command x not found")")),
              (Json{{"ok", false}, {"error", "command x not found"}}));
}

}  // namespace
