/*
 * Checks parse_updater_settings on JSON input: a full object, the defaults for optional keys, the
 * https rule for endpoints, and the rejection of wrong shapes with a message that starts "updater
 * settings:".
 */
#include <gtest/gtest.h>

#include "update/settings.h"

namespace zr::update {
namespace {

TEST(UpdaterSettings, ReadsTheConfiguration) {
    auto settings = parse_updater_settings(Json::parse(R"({
        "endpoints": ["https://www.example.test/downloads/desktop/latest.json"],
        "pubkey": "a2V5", "install_mode": "quiet", "installer_args": ["/D=x"],
        "allow_insecure_transport": false, "allow_downgrades": true})"));
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings.value().endpoints.at(0),
              "https://www.example.test/downloads/desktop/latest.json");
    EXPECT_EQ(settings.value().pubkey, "a2V5");
    EXPECT_EQ(settings.value().install_mode, InstallMode::quiet);
    EXPECT_EQ(settings.value().installer_args, std::vector<std::string>{"/D=x"});
    EXPECT_TRUE(settings.value().allow_downgrades);

    // Only endpoints and pubkey are required; install_mode defaults to passive and both allow
    // flags default to false.
    auto defaults = parse_updater_settings(Json::parse(R"({"endpoints": [], "pubkey": ""})"));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults.value().install_mode, InstallMode::passive);
    EXPECT_FALSE(defaults.value().allow_insecure_transport);
    EXPECT_FALSE(defaults.value().allow_downgrades);
}

TEST(UpdaterSettings, EndpointsMustUseHttpsUnlessAllowed) {
    // The scheme check ignores case and rejects http and any other scheme unless
    // allow_insecure_transport is true; a string with no scheme at all gets through.
    struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"endpoints": ["https://a.test/x", "HTTPS://b.test/"], "pubkey": ""})", true},
        {R"({"endpoints": ["https://a.test/x", "http://b.test/"], "pubkey": ""})", false},
        {R"({"endpoints": ["ftp://a.test/x"], "pubkey": ""})", false},
        {R"({"endpoints": ["http://127.0.0.1:8080/x"], "pubkey": "", "allow_insecure_transport": true})",
         true},
        {R"({"endpoints": ["no address at all"], "pubkey": ""})", true},
    };
    for (const auto& c : cases) {
        auto settings = parse_updater_settings(Json::parse(c.json));
        EXPECT_EQ(settings.ok(), c.ok) << c.json;
        // error() is read only from a result that did fail, and only when failure was expected.
        if (!c.ok && !settings) {
            EXPECT_EQ(settings.error().message,
                      "The configured updater endpoint must use a secure protocol like `https`.");
        }
    }
}

TEST(UpdaterSettings, RejectsAWrongShape) {
    // Each input must fail: not an object, endpoints or pubkey missing or of the wrong type, an
    // unknown install_mode, a non-string installer argument, or a non-boolean flag.
    for (const char* json :
         {R"([])", R"({"pubkey": ""})", R"({"endpoints": "https://a.test/", "pubkey": ""})",
          R"({"endpoints": [1], "pubkey": ""})", R"({"endpoints": []})",
          R"({"endpoints": [], "pubkey": 1})",
          R"({"endpoints": [], "pubkey": "", "install_mode": "loud"})",
          R"({"endpoints": [], "pubkey": "", "installer_args": [true]})",
          R"({"endpoints": [], "pubkey": "", "allow_downgrades": "yes"})"}) {
        auto settings = parse_updater_settings(Json::parse(json));
        ASSERT_FALSE(settings) << json;
        // rfind starting at position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ(settings.error().message.rfind("updater settings:", 0), 0u)
            << settings.error().message;
    }
}

}  // namespace
}  // namespace zr::update
