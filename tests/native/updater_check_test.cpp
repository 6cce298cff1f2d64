/*
 * Exercises the update check of Updater against a local HTTPS test server, turning each check into
 * one string through outcome so that cases compare plain text. A test routes a canned answer,
 * builds an UpdaterConfig with config_for and runs create and then check. The cases cover how an
 * endpoint's status and body are read, how versions with pre-release and build parts are ordered,
 * and how several endpoints are tried in turn. They also cover the choice of platform key,
 * redirects, certificate checks, the size and time limits, the nesting-depth limit, and create's
 * refusal of a current version that is not semantic.
 */
#include <gtest/gtest.h>

#include "update/manifest.h"
#include "update/updater.h"
#include "update_support/https_server.h"

namespace zr::update {
namespace {

using testing::HttpsServer;
using testing::Route;

// The list puts the installer-kind key before the plain target-arch key. Both must be missing from
// a present platforms object for the check to fail with this text.
const char* fallback_error =
    "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in "
    "the response `platforms` object";

// The body has one platform entry, under the nsis key, with a fixed URL and signature. Extra is
// inserted before the closing brace of the outer object, so it must begin with a comma. For
// example, `, "extra": {"kept": true}` keeps the JSON valid.
std::string manifest(const std::string& version, const std::string& extra = "") {
    return R"({"version": ")" + version + R"(", "notes": "n", "pub_date": "2025-01-02T03:04:05Z",
        "platforms": {"windows-x86_64-nsis": {"url": "https://127.0.0.1/setup.exe", "signature": "c2ln"}})" +
           extra + "}";
}

// Windows, x86_64 and nsis together select the key windows-x86_64-nsis, which manifest serves.
// extra_certificates lets the client trust the test server's CA. VerifiesTheServersCertificate
// shows that clearing it makes the check fail.
UpdaterConfig config_for(std::vector<std::string> endpoints, std::string current = "2.11.261020") {
    UpdaterConfig config;
    config.settings.endpoints = std::move(endpoints);
    config.current_version = std::move(current);
    config.app_name = "ZENTROVA Radio";
    config.target = "windows";
    config.arch = "x86_64";
    config.installer_kind = "nsis";
    config.extra_certificates = HttpsServer::ca_pem();
    return config;
}

// "none", "update <version> <url>" or the error text.
std::string outcome(UpdaterConfig config) {
    // The four empty members of the brace list leave every hook at its default. A create failure
    // gets a prefix so it cannot be mistaken for a check error.
    auto updater = Updater::create(std::move(config), {{}, {}, {}, {}});
    if (!updater) {
        return "create failed: " + updater.error().message;
    }
    // The result has two layers. The outer one holds an error, and the inner one is empty when no
    // newer release is offered.
    auto result = updater.value()->check();
    if (!result) {
        return result.error().message;
    }
    if (!result.value()) {
        return "none";
    }
    // Only the version and the download URL go into the text. ReportsTheFoundUpdate checks the
    // other fields.
    return "update " + result.value()->version + " " + result.value()->download_url;
}

class UpdaterCheck : public ::testing::Test {
  protected:
    // Each call routes /latest.json again before checking, so a case in a loop sees only its own
    // answer. The current version defaults to the one config_for uses.
    std::string check(const Route& route, std::string current = "2.11.261020") {
        server.route("/latest.json", route);
        return outcome(config_for({server.url("/latest.json")}, std::move(current)));
    }
    HttpsServer server;
};

TEST_F(UpdaterCheck, AnswersOfOneEndpoint) {
    // A 204 means no update. A 404 and a 500 both give the no-release error, even when the 500
    // carries a valid newer manifest. A leading v on the version is dropped, and "name" stands in
    // for "version". The top-level url and signature are used when platforms is missing or null. A
    // present platforms object lacking both keys fails, even though a top-level url exists.
    struct {
        const char* name;
        Route route;
        std::string expected;
    } cases[] = {
        {"204", {204, ""}, "none"},
        {"404", {404, "missing"}, no_release_error},
        {"500", {500, manifest("9.0.0")}, no_release_error},
        {"newer", {200, manifest("2.12.0")}, "update 2.12.0 https://127.0.0.1/setup.exe"},
        {"v prefix", {200, manifest("v2.12.0")}, "update 2.12.0 https://127.0.0.1/setup.exe"},
        {"same version", {200, manifest("2.11.261020")}, "none"},
        {"older version", {200, manifest("2.10.999999")}, "none"},
        {"as name",
         {200, R"({"name": "3.0.0", "url": "https://127.0.0.1/a.exe", "signature": "s"})"},
         "update 3.0.0 https://127.0.0.1/a.exe"},
        {"invalid pub_date",
         {200, R"({"version": "3.0.0", "pub_date": "2024-13-45"})"},
         "invalid value for `pub_date`: 2024-13-45"},
        {"platforms lack both keys",
         {200, R"({"version": "3.0.0", "url": "https://127.0.0.1/a.exe", "signature": "s",
                   "platforms": {"linux-x86_64": {"url": "https://127.0.0.1/b", "signature": "s"}}})"},
         fallback_error},
        {"no platforms, no signature",
         {200, R"({"version": "3.0.0", "url": "https://127.0.0.1/a.exe"})"},
         "the `signature` field was not set on the updater response"},
        {"no platforms, no url",
         {200, R"({"version": "3.0.0", "signature": "s"})"},
         "the `url` field was not set on the updater response"},
        {"null platforms",
         {200,
          R"({"version": "3.0.0", "platforms": null, "url": "https://127.0.0.1/t", "signature": "s"})"},
         "update 3.0.0 https://127.0.0.1/t"},
        {"missing version", {200, R"({"notes": "x"})"}, "missing field `version`"},
        {"no update needs no installer", {200, R"({"version": "1.0.0"})"}, "none"},
    };
    // The last table case shows that url and signature are only required once the offered version
    // is newer. Streaming the name identifies the case that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.route), c.expected) << c.name;
    }
    // The body is cut off mid-value. Only the "parse error" part is pinned, and the rest is the
    // JSON reader's own text.
    std::string invalid_json = check({200, "{\"version\": "});
    EXPECT_NE(invalid_json.find("parse error"), std::string::npos) << invalid_json;
}

TEST_F(UpdaterCheck, PreReleasesAndBuildMetadataOrderTheVersions) {
    // The cases show that numeric identifiers compare as numbers (beta.2 before beta.11) and that
    // a pre-release sorts before its release. A shorter identifier list sorts first when its
    // identifiers match the start of a longer one (alpha before alpha.1). A numeric identifier
    // sorts before an alphanumeric one. Build metadata also orders versions here: b.2 before b.10,
    // and a plain version before one with build metadata.
    struct {
        const char* current;
        const char* offered;
        bool newer;
    } cases[] = {
        {"2.12.0-beta.2", "2.12.0-beta.11", true},
        {"2.12.0-beta.11", "2.12.0-beta.2", false},
        {"2.12.0-beta.2", "2.12.0-alpha.9", false},
        {"2.12.0-rc.1", "2.12.0", true},
        {"2.12.0", "2.12.0-rc.9", false},
        {"2.12.0-alpha", "2.12.0-alpha.1", true},
        {"2.12.0-1", "2.12.0-a", true},
        {"2.12.0-a", "2.12.0-1", false},
        {"2.12.0", "2.12.0+build.1", true},
        {"2.12.0+b.2", "2.12.0+b.10", true},
        {"2.12.0+b.10", "2.12.0+b.2", false},
        {"2.11.261020", "2.12.0-rc.1", true},
        {"2.12.0-rc.1+b", "2.12.0-rc.1+b", false},
    };
    for (const auto& c : cases) {
        // Each case becomes the current version through check's second parameter. The offered
        // version goes into the standard manifest.
        std::string result = check({200, manifest(c.offered)}, c.current);
        // Any result other than "none" counts as an offered update. Streaming both versions and
        // the result makes a failure readable.
        EXPECT_EQ(result != "none", c.newer) << c.current << " -> " << c.offered << ": " << result;
    }
}

TEST_F(UpdaterCheck, TriesTheEndpointsInOrder) {
    // A second server holds the good endpoint, so its request count can be checked separately at
    // the end.
    HttpsServer second;
    server.route("/204", {204, ""});
    server.route("/404", {404, ""});
    server.route("/500", {500, ""});
    server.route("/bad", {200, "not json"});
    second.route("/good", {200, manifest("3.0.0")});
    // Connecting to port 1 on loopback fails. The first case shows the check then moves on to the
    // next endpoint.
    const std::string refused = "https://127.0.0.1:1/latest.json";
    const std::string good = second.url("/good");
    // Connection failures, bodies that do not parse and 500s all fall through to the next
    // endpoint. A 204 stops the search with "none", even when a good endpoint follows. When every
    // endpoint fails, a parse error is reported in preference to a 404, in either order. A 404 and
    // a 500, or no endpoints at all, give the no-release error.
    struct {
        std::vector<std::string> endpoints;
        std::string expected;  // "json" stands for the JSON reader's text
    } cases[] = {
        {{refused, good}, "update 3.0.0 https://127.0.0.1/setup.exe"},
        {{server.url("/bad"), good}, "update 3.0.0 https://127.0.0.1/setup.exe"},
        {{server.url("/500"), good}, "update 3.0.0 https://127.0.0.1/setup.exe"},
        {{server.url("/204"), good}, "none"},
        {{server.url("/bad"), server.url("/404")}, "json"},
        {{server.url("/404"), server.url("/bad")}, "json"},
        {{server.url("/404"), server.url("/500")}, no_release_error},
        {{}, no_release_error},
    };
    for (const auto& c : cases) {
        std::string result = outcome(config_for(c.endpoints));
        if (c.expected == "json") {
            EXPECT_NE(result.find("parse error"), std::string::npos) << result;
        } else {
            EXPECT_EQ(result, c.expected) << c.endpoints.front();
        }
    }
    // A lone endpoint that refuses the connection surfaces the transport's error, which names the
    // host.
    EXPECT_NE(outcome(config_for({refused})).find("127.0.0.1"), std::string::npos);
    // The count is taken before the next case, so the case can show that the good endpoint is
    // never asked.
    std::size_t asked = second.requests().size();
    std::string unparsable = outcome(config_for({"not an address", good}));
    // rfind with position 0 tests for a prefix. A URL that does not parse ends the whole check at
    // once instead of being skipped like an endpoint that fails to answer.
    EXPECT_EQ(unparsable.rfind("invalid URL", 0), 0u) << unparsable;
    EXPECT_EQ(second.requests().size(), asked);
}

TEST_F(UpdaterCheck, ReportsTheFoundUpdate) {
    // The extra member is ignored by the check, but it must survive in raw_json.
    const std::string body = manifest("2.12.0", R"(, "extra": {"kept": true})");
    server.route("/latest.json", {200, body});
    auto updater =
        Updater::create(config_for({server.url("/latest.json")}), {{"--flag", "a b"}, {}, {}, {}});
    auto update = updater.value()->check();
    // ASSERT, because the lines below dereference the inner value.
    ASSERT_TRUE(update && update.value());
    const AvailableUpdate& found = *update.value();
    EXPECT_EQ(found.version, "2.12.0");
    EXPECT_EQ(found.current_version, "2.11.261020");
    // date comes from pub_date and body from notes. The signature is the manifest's string,
    // unchanged.
    EXPECT_EQ(found.date, "2025-01-02T03:04:05Z");
    EXPECT_EQ(found.body, "n");
    EXPECT_EQ(found.download_url, "https://127.0.0.1/setup.exe");
    EXPECT_EQ(found.signature, "c2ln");
    // raw_json is compared against the parsed body as a whole, including the ignored extra member.
    EXPECT_EQ(found.raw_json, Json::parse(body));
    EXPECT_EQ(found.target, "windows");
    EXPECT_TRUE(found.headers.empty());
    EXPECT_EQ(found.app_name, "ZENTROVA Radio");
    EXPECT_EQ(found.start_arguments, (std::vector<std::string>{"--flag", "a b"}));
    EXPECT_TRUE(found.relaunch_after_install);

    // A single endpoint that gives a good answer gets exactly one request, carrying this
    // User-Agent and an Accept header for JSON.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].user_agent, "zentrova-updater/1.0");
    EXPECT_EQ(requests[0].accept, "application/json");
}

TEST_F(UpdaterCheck, PlatformKeyFollowsTheInstallerKind) {
    // The body offers three keys for the same target and arch, so only installer_kind decides
    // which URL is chosen.
    server.route("/latest.json", {200, R"({"version": "3.0.0", "platforms": {
                     "windows-x86_64": {"url": "https://127.0.0.1/plain.exe", "signature": "s"},
                     "windows-x86_64-nsis": {"url": "https://127.0.0.1/nsis.exe", "signature": "s"},
                     "windows-x86_64-msi": {"url": "https://127.0.0.1/app.msi", "signature": "s"}}})"});
    // An unknown kind falls back to the plain windows-x86_64 key, while nsis and msi each pick
    // their own suffixed key.
    for (auto [kind, url] :
         {std::pair{"nsis", "nsis.exe"}, {"msi", "app.msi"}, {"unknown", "plain.exe"}}) {
        UpdaterConfig config = config_for({server.url("/latest.json")});
        config.installer_kind = kind;
        EXPECT_EQ(outcome(config), std::string("update 3.0.0 https://127.0.0.1/") + url) << kind;
    }
}

TEST_F(UpdaterCheck, FollowsRedirectsOverHttpsOnly) {
    // The false argument makes this server answer without TLS. The refused text below shows that
    // it is reached over http.
    HttpsServer plain(false);
    plain.route("/latest.json", {200, manifest("3.0.0")});
    server.route("/latest.json", {200, manifest("3.0.0")});
    server.route("/moved", Route::redirect(server.url("/latest.json")));
    server.route("/to-http", Route::redirect(plain.url("/latest.json")));
    // A redirect that stays on HTTPS is followed, and the manifest at its target is used.
    EXPECT_EQ(outcome(config_for({server.url("/moved")})),
              "update 3.0.0 https://127.0.0.1/setup.exe");
    const std::string refused = "Protocol \"http\" not supported or disabled in libcurl";
    EXPECT_EQ(outcome(config_for({server.url("/to-http")})), refused);
    EXPECT_TRUE(plain.requests().empty());

    // An http endpoint given directly is refused in the same way until allow_insecure_transport is
    // set.
    UpdaterConfig insecure = config_for({plain.url("/latest.json")});
    EXPECT_EQ(outcome(insecure), refused);
    insecure.settings.allow_insecure_transport = true;
    EXPECT_EQ(outcome(insecure), "update 3.0.0 https://127.0.0.1/setup.exe");
}

TEST_F(UpdaterCheck, VerifiesTheServersCertificate) {
    server.route("/latest.json", {200, manifest("3.0.0")});
    UpdaterConfig config = config_for({server.url("/latest.json")});
    // Without the test CA, the server's certificate cannot be verified, and the error text
    // mentions it.
    config.extra_certificates.clear();
    std::string result = outcome(config);
    EXPECT_NE(result.find("certificate"), std::string::npos) << result;
    config.settings.allow_insecure_transport = true;  // relaxes the scheme, never TLS
    EXPECT_NE(outcome(config).find("certificate"), std::string::npos);
}

TEST_F(UpdaterCheck, BoundsTheManifestAndTheWait) {
    UpdaterConfig config = config_for({server.url("/latest.json")});
    // 64 bytes is well below the standard manifest's size, so reading stops with an error that
    // embeds the limit.
    config.limits.max_manifest_bytes = 64;
    server.route("/latest.json", {200, manifest("3.0.0")});
    EXPECT_EQ(outcome(config), "the response is larger than 64 bytes");

    // Resetting to the default limits ensures that only the timeout can fail the next check.
    config.limits = {};
    config.limits.check_timeout = std::chrono::milliseconds(50);
    // The answer is delayed by 500 ms against a 50 ms limit, so the check gives up before the body
    // arrives.
    server.route("/latest.json",
                 Route(200, manifest("3.0.0")).delayed(std::chrono::milliseconds(500)));
    std::string result = outcome(config);
    EXPECT_NE(result.find("timed out"), std::string::npos) << result;
}

TEST_F(UpdaterCheck, AManifestNestedDeeplyFailsTheCheckWithTheReadersText) {
    // Far below the size bound, and valid but for its depth: the nesting sits in a member the
    // check ignores.
    const std::size_t levels = 500'000;
    // 500,000 opening and 500,000 closing brackets add about a million bytes.
    std::string deep =
        manifest("3.0.0", R"(, "extra": )" + std::string(levels, '[') + std::string(levels, ']'));
    // This guards the test's premise: the size limit must not be what stops the read.
    ASSERT_LT(deep.size(), UpdaterLimits().max_manifest_bytes);
    // The expected offset counts max_manifest_depth bytes from the first bracket. The reader
    // therefore stops partway into the run instead of reading on to its end.
    EXPECT_EQ(check({200, deep}), "parse error at byte " +
                                      std::to_string(deep.find('[') + max_manifest_depth) +
                                      ": the JSON text nests deeper than " +
                                      std::to_string(max_manifest_depth) + " levels");
}

TEST(Updater, NeedsASemanticCurrentVersion) {
    // "2.11" has only two numeric parts, and create rejects it before any endpoint is used.
    auto updater = Updater::create(config_for({}, "2.11"), {});
    ASSERT_FALSE(updater);
    EXPECT_EQ(updater.error().message, "the application version 2.11 is not a semantic version");
}

}  // namespace
}  // namespace zr::update
