/*
 * Tests the updater plugin through a built test app: building fails on bad settings, and otherwise
 * the settings and package data it read end up in UpdaterState. A fixture serves release JSON and
 * signed installers from a local HTTPS server and runs one pass of run_update_task. Each test then
 * checks the lines that pass wrote to standard error and the paths it fetched. The order is fixed:
 * set routes on the server, build the app with the server's URL and the test key's public key,
 * then run the pass.
 */
#include "update/updater_plugin.h"

#include <gtest/gtest.h>

#include "shell/testing/testing_backend.h"
#include "state/playing.h"
#include "update/run_update_task.h"
#include "update_support/https_server.h"
#include "update_support/minisign_tool.h"

namespace zr::update {
namespace {

using shell::testing::build_test_app;
using shell::testing::TestApp;
using testing::HttpsServer;
using testing::Route;

// Builds a context whose updater settings pass parsing, with the package name and version the
// plugin takes as app name and current version; pubkey defaults to empty, so tests that only build
// or fail a check need no key.
shell::Context context_with(std::vector<std::string> endpoints, std::string pubkey = "") {
    shell::Context context;
    context.package.name = "ZENTROVA Radio";
    context.package.version = "2.11.261020";
    context.plugins["updater"] = {{"endpoints", endpoints},
                                  {"pubkey", pubkey},
                                  {"install_mode", "passive"},
                                  {"installer_args", Json::array()},
                                  {"allow_insecure_transport", false},
                                  {"allow_downgrades", false}};
    context.pinned_certificate = shell::PinnedCertificate{"127.0.0.1", HttpsServer::ca_pem()};
    return context;
}

// The platform of the Windows program, and the default of a Linux build.
const UpdatePlatform windows_nsis{"windows", "x86_64", "nsis"};
// With kind "unknown" the task looks only for the "linux-x86_64" key of a platforms map, as the
// Linux test's failure message shows.
const UpdatePlatform linux_default{"linux", "x86_64", "unknown"};

// Registers the plugin for the given platform and manages state::Playing, which the update task
// reads before installing; the arguments become the test backend's command line.
TestApp app_with(shell::Context context, std::vector<std::string> arguments = {},
                 const UpdatePlatform& platform = windows_nsis) {
    shell::AppBuilder builder;
    builder.plugin(updater_plugin(platform));
    builder.manage<state::Playing>();
    auto backend = std::make_unique<shell::testing::TestBackend>();
    backend->arguments = std::move(arguments);
    return build_test_app(builder, std::move(context), std::move(backend));
}

// A single plain-http endpoint among https ones is enough to fail the build, so every endpoint is
// checked, not just the first.
TEST(UpdaterPlugin, AnEndpointWithoutHttpsStopsTheBuild) {
    TestApp app =
        app_with(context_with({"https://a.test/latest.json", "http://b.test/latest.json"}));
    ASSERT_FALSE(app.app);
    ASSERT_TRUE(app.error);
    EXPECT_NE(app.error->message.find(
                  "The configured updater endpoint must use a secure protocol like `https`."),
              std::string::npos)
        << app.error->message;
}

TEST(UpdaterPlugin, MissingSettingsStopTheBuild) {
    shell::Context context = context_with({});
    // With the updater entry removed entirely, the build must fail rather than fall back to
    // defaults.
    context.plugins = Json::object();
    TestApp app = app_with(context);
    ASSERT_FALSE(app.app);
    EXPECT_NE(app.error->message.find("updater settings"), std::string::npos);
}

TEST(UpdaterPlugin, KeepsWhatItReadAsState) {
    TestApp app =
        app_with(context_with({"https://www.example.test/downloads/desktop/latest.json"}, "a2V5"));
    ASSERT_TRUE(app.app) << app.error->message;
    // name() is checked on a separate instance because the built app gives no handle to its
    // plugin.
    EXPECT_EQ(std::make_unique<UpdaterPlugin>(windows_nsis)->name(), "updater");
    const UpdaterConfig& config = app.handle().state<UpdaterState>().config;
    EXPECT_EQ(config.settings.endpoints,
              std::vector<std::string>{"https://www.example.test/downloads/desktop/latest.json"});
    EXPECT_EQ(config.settings.pubkey, "a2V5");
    EXPECT_EQ(config.current_version, "2.11.261020");
    EXPECT_EQ(config.app_name, "ZENTROVA Radio");
    EXPECT_EQ(config.target, "windows");
    EXPECT_EQ(config.arch, "x86_64");
    EXPECT_EQ(config.installer_kind, "nsis");
    EXPECT_EQ(config.extra_certificates, HttpsServer::ca_pem());
}

class UpdateTaskOnTheShell : public ::testing::Test {
  protected:
    // Runs the task's first pass and answers what it wrote on standard error.
    std::string first_pass(TestApp& app) {
        ::testing::internal::CaptureStderr();
        // The pass runs synchronously here, so the captured text is complete when the call
        // returns.
        run_update_task(app.handle());
        return ::testing::internal::GetCapturedStderr();
    }
    // Serves a signed installer of 2.12.0.
    void offer_update() {
        const std::string installer = "MZ the installer";
        server.route("/setup.exe", Route(200, installer, "application/octet-stream"));
        // A flat release with no platforms map, so this one entry serves every platform; the
        // signature is the test key's over the exact installer bytes.
        server.route("/latest.json", Route(200, Json({{"version", "2.12.0"},
                                                      {"url", server.url("/setup.exe")},
                                                      {"signature", key.sign(installer)}})
                                                    .dump()));
    }
    // Serves 2.12.0 as the update channel publishes it: an NSIS installer under both Windows
    // keys, each signed for its own bytes.
    void offer_windows_update() {
        const std::string nsis = "MZ the NSIS installer";
        const std::string plain = "MZ the installer for any Windows installer kind";
        server.route("/nsis.exe", Route(200, nsis, "application/octet-stream"));
        server.route("/plain.exe", Route(200, plain, "application/octet-stream"));
        Json entry_nsis = {{"url", server.url("/nsis.exe")}, {"signature", key.sign(nsis)}};
        Json entry_plain = {{"url", server.url("/plain.exe")}, {"signature", key.sign(plain)}};
        // Both Windows keys are present, so the Windows test can tell which one was chosen from
        // the path that gets downloaded.
        server.route("/latest.json", Route(200, Json({{"version", "2.12.0"},
                                                      {"notes", "Fehlerbehebungen"},
                                                      {"pub_date", "2025-10-20T08:00:00Z"},
                                                      {"platforms",
                                                       {{"windows-x86_64-nsis", entry_nsis},
                                                        {"windows-x86_64", entry_plain}}}})
                                                    .dump()));
    }
    // Request paths in the order the server received them.
    std::vector<std::string> paths_asked() const {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }
    HttpsServer server;
    const testing::MinisignTool& key = testing::test_key();
};

TEST_F(UpdateTaskOnTheShell, AFailedCheckWritesOneLine) {
    // A 404 ends the check with one line and no download.
    server.route("/latest.json", Route(404, "missing"));
    TestApp app = app_with(context_with({server.url("/latest.json")}));
    ASSERT_TRUE(app.app);
    EXPECT_EQ(first_pass(app),
              "[update] check failed: Could not fetch a valid release JSON from the remote\n");
}

TEST_F(UpdateTaskOnTheShell, NoUpdateWritesNothing) {
    // 204 with an empty body counts as "no update", which writes nothing at all.
    server.route("/latest.json", Route(204, ""));
    TestApp app = app_with(context_with({server.url("/latest.json")}));
    EXPECT_EQ(first_pass(app), "");
}

TEST_F(UpdateTaskOnTheShell, AnInstallThatCannotStartHereIsDropped) {
    offer_update();
    // The install step cannot start on the test backend; the pass still writes both lines and then
    // leaves the app untouched.
    TestApp app =
        app_with(context_with({server.url("/latest.json")}, key.public_key()), {"--tray"});
    EXPECT_EQ(first_pass(app), "[update] downloading 2.12.0\n[update] installing 2.12.0\n");
    // Neither the exit clean-up nor a restart: the program goes on as before.
    EXPECT_TRUE(app.backend->log == std::vector<std::string>{"initialize"})
        << app.backend->log.size();
}

TEST_F(UpdateTaskOnTheShell, TheWindowsProgramTakesTheNsisEntryOfTheChannel) {
    offer_windows_update();
    TestApp app =
        app_with(context_with({server.url("/latest.json")}, key.public_key()), {}, windows_nsis);
    // Downloaded and verified; the install then fails here, where no Windows installer starts.
    EXPECT_EQ(first_pass(app), "[update] downloading 2.12.0\n[update] installing 2.12.0\n");
    // Only the nsis file is fetched: the exact target-arch-kind key wins over the plain
    // target-arch key.
    EXPECT_EQ(paths_asked(), (std::vector<std::string>{"/latest.json", "/nsis.exe"}));
}

TEST_F(UpdateTaskOnTheShell, ALinuxBuildFindsNoEntryOfTheChannelAndDownloadsNothing) {
    offer_windows_update();
    TestApp app =
        app_with(context_with({server.url("/latest.json")}, key.public_key()), {}, linux_default);
    EXPECT_EQ(first_pass(app),
              "[update] check failed: None of the fallback platforms `[\"linux-x86_64\"]` were "
              "found in the response `platforms` object\n");
    // The failure comes before any download, so only the release JSON is requested.
    EXPECT_EQ(paths_asked(), (std::vector<std::string>{"/latest.json"}));
}

TEST_F(UpdateTaskOnTheShell, WhilePlayingTheInstallWaits) {
    offer_update();
    TestApp app = app_with(context_with({server.url("/latest.json")}, key.public_key()));
    // While Playing is true the installer is downloaded but the install does not start, so the
    // installing line is missing.
    app.handle().state<state::Playing>().value = true;
    EXPECT_EQ(first_pass(app), "[update] downloading 2.12.0\n");
}

}  // namespace
}  // namespace zr::update
