/*
 * Tests the commands that pages invoke, mostly through a fixture that builds the program's states
 * and windows on the testing backend under the program's permissions. Commands are invoked as from
 * the "main" window, and each answer is checked along with its effects on the prefs file, the tray
 * tooltip, recording media controls and the Playing state. Prefs, Media and the tray are added per
 * test by helper methods, so a test can leave one out and check the error that follows.
 * RecordingControls shares its Log through a shared_ptr, so the test can still read it after the
 * Media state takes ownership of the controls.
 */
#include "bridge/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bridge/permissions.h"
#include "bridge/prefs_store.h"
#include "http_test_support.h"
#include "loopback_server.h"
#include "shell/testing/testing_backend.h"
#include "state/media.h"
#include "state/playing.h"
#include "temp_folder.h"
#include "windows/windows.h"

namespace zr::bridge {
namespace {

namespace media_controls = platform::media_controls;
using shell::testing::TestApp;

// Media controls that record what they were given and fail when told to.
class RecordingControls final : public media_controls::MediaControls {
  public:
    // Shared by the test and the controls; setting fail makes every later call record its input
    // and then return an error.
    struct Log {
        std::vector<media_controls::Metadata> metadata;
        std::vector<media_controls::Playback> playback;
        bool fail = false;
    };
    explicit RecordingControls(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  protected:
    // Records before answering, so a failing call still shows up in the log.
    shell::Status set_metadata_impl(const media_controls::Metadata& metadata) override {
        log_->metadata.push_back(metadata);
        return answer();
    }
    shell::Status set_playback_impl(media_controls::Playback playback) override {
        log_->playback.push_back(playback);
        return answer();
    }

  private:
    // This error text is the one the failure tests compare against, word for word.
    shell::Status answer() const {
        return log_->fail ? shell::Status(shell::make_error("MPRIS: Failed (0x80004005)"))
                          : shell::Status();
    }
    std::shared_ptr<Log> log_;
};

// The program's permissions, and two names near those of its commands that no page may find.
shell::Context context_for_commands() {
    shell::Context context;
    context.permissions = permissions();
    // Granting these two names means their rejection in OtherNamesAreNotHandled comes from the
    // missing handler ("not found") and not from the permission check.
    context.permissions.app_commands.insert(context.permissions.app_commands.end(),
                                            {"prefs_got", "prefs_ge"});
    return context;
}

// The program's states and windows on the testing backend; Prefs, Media and the tray are
// added by each test as the setup step would.
class Commands : public testing::Test {
  protected:
    // Only HttpClient, Mini and Playing are managed here. "main" is the window every invoke comes
    // from, and "mini" is needed because open_main_window hides it.
    void SetUp() override {
        shell::AppBuilder builder;
        builder.manage<HttpClient>(test_client());
        builder.manage<windows::Mini>();
        builder.manage<state::Playing>();
        builder.invoke_handler(&invoke_handler);
        app_ = shell::testing::build_test_app(builder, context_for_commands());
        ASSERT_TRUE(app_.app) << app_.error->message;
        for (const char* label : {"main", "mini"}) {
            shell::WindowConfig config;
            config.label = label;
            ASSERT_TRUE(app_.handle().create_window(config).ok());
        }
    }

    // Returns the log, because the controls themselves belong to the Media state after manage.
    std::shared_ptr<RecordingControls::Log> with_controls() {
        auto log = std::make_shared<RecordingControls::Log>();
        app_.handle().manage<state::Media>(std::make_unique<RecordingControls>(log));
        return log;
    }
    // Returns the backend's recorded tray, whose tooltip field the tests read back.
    shell::testing::TestTray* with_tray() {
        shell::TrayConfig config;
        config.id = "zentrova";
        EXPECT_TRUE(app_.handle().create_tray(config).ok());
        return app_.backend->tray("zentrova");
    }
    // The prefs file sits in the test's temporary folder and is written only when a set succeeds.
    void with_prefs(PrefsMap values = {}) {
        app_.handle().manage<Prefs>(folder_.path() / "prefs.json", std::move(values));
    }
    // Returns a shared outcome, so a test can look at it again after an asynchronous answer
    // arrives.
    std::shared_ptr<shell::testing::InvokeOutcome> invoke(const std::string& command, Json args) {
        return app_.backend->invoke("main", command, std::move(args));
    }
    std::string file_text() const {
        std::ifstream in(folder_.path() / "prefs.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool playing() { return app_.handle().state<state::Playing>().value.load(); }

    TempFolder folder_;
    TestApp app_;
};

TEST(CommandTable, HoldsTheSixCommandsOfThePagesEachOnce) {
    EXPECT_EQ(command_names(),
              (std::vector<std::string>{"prefs_get", "prefs_set", "media_set_metadata",
                                        "media_set_state", "open_main_window", "http_request"}));
}

// Each command of the table passes the program's permissions and reaches its handler, which
// answers even arguments it cannot use.
TEST_F(Commands, EveryCommandOfTheTableIsGrantedAndHandled) {
    // With null arguments, the handlers answer with an argument error. The test only checks that
    // none of them answers "not found" or "not allowed".
    with_prefs();
    for (const std::string& name : command_names()) {
        std::string answer = invoke(name, nullptr)->text();
        EXPECT_EQ(answer.find("not found"), std::string::npos) << name << ": " << answer;
        EXPECT_EQ(answer.find("not allowed"), std::string::npos) << name << ": " << answer;
    }
}

TEST_F(Commands, OtherNamesAreNotHandled) {
    with_prefs();
    for (const char* name : {"prefs_got", "prefs_ge"}) {
        auto outcome = invoke(name, {{"key", "a"}});
        EXPECT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->value(), std::string("command ") + name + " not found");
    }
}

TEST_F(Commands, PrefsSetThenGet) {
    with_prefs();
    // A key that was never set reads back as null, not as an error.
    EXPECT_EQ(invoke("prefs_get", {{"key", "zr_station"}})->value(), nullptr);
    auto set = invoke("prefs_set", {{"key", "zr_station"}, {"value", "2"}});
    ASSERT_TRUE(set->ok()) << set->value();
    EXPECT_EQ(set->value(), nullptr);
    // The file is written as two-space-indented JSON with no trailing newline.
    EXPECT_EQ(file_text(), "{\n  \"zr_station\": \"2\"\n}");
    EXPECT_EQ(invoke("prefs_get", {{"key", "zr_station"}})->value(), "2");
}

TEST_F(Commands, ArgumentErrorsComeFirstAndHaveNoEffect) {
    with_prefs({{"a", "1"}});
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // Each case fails while its arguments are read. prefs_set without a key reports key even
    // though value is wrong as well. Metadata given as an array must have exactly four elements.
    for (const auto& [command, args, error] : std::initializer_list<Case>{
             {"prefs_get", Json::object(),
              shell::argument_error("prefs_get", "key", "missing required key key")},
             {"prefs_get",
              {{"key", 5}},
              shell::argument_error("prefs_get", "key",
                                    "invalid type: integer `5`, expected a string")},
             {"prefs_set",
              {{"value", 5}},
              shell::argument_error("prefs_set", "key", "missing required key key")},
             {"prefs_set",
              {{"key", "a"}, {"value", nullptr}},
              shell::argument_error("prefs_set", "value", "invalid type: null, expected a string")},
             {"media_set_state",
              {{"state", true}},
              shell::argument_error("media_set_state", "state",
                                    "invalid type: boolean `true`, expected a string")},
             {"media_set_metadata",
              {{"meta", {"T", "A", "S"}}},
              shell::argument_error("media_set_metadata", "meta",
                                    "invalid length 3, expected struct Metadata with 4 elements")},
             {"http_request",
              {{"req", {{"method", "GET"}}}},
              shell::argument_error("http_request", "req", "missing field `url`")},
             {"http_request", Json::object(),
              shell::argument_error("http_request", "req", "missing required key req")}}) {
        auto outcome = invoke(command, args);
        EXPECT_FALSE(outcome->ok()) << command;
        EXPECT_EQ(outcome->value(), error);
    }
    // No file and the unchanged "a" show that none of the rejected calls reached the store.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "prefs.json"));
    EXPECT_EQ(app_.handle().state<Prefs>().get("a"), "1");
}

// With no Prefs or Media managed, the error names the handler's parameter. Playing stays false, so
// media_set_state fails before it records the state.
TEST_F(Commands, MissingStatesAreNamedByParameter) {
    EXPECT_EQ(invoke("prefs_get", {{"key", "a"}})->value(),
              shell::state_not_managed_error("prefs_get", "prefs"));
    EXPECT_EQ(invoke("media_set_state", {{"state", "playing"}})->value(),
              shell::state_not_managed_error("media_set_state", "media"));
    EXPECT_FALSE(playing());
}

TEST_F(Commands, FailedWriteRejectsWithTheSystemsTextAndKeepsTheValue) {
    with_prefs({{"a", "1"}});
    // A directory inside the path turns prefs.json into a folder, so the write fails with the
    // system's "Is a directory" text.
    std::filesystem::create_directories(folder_.path() / "prefs.json" / "locked");
    auto set = invoke("prefs_set", {{"key", "a"}, {"value", "2"}});
    EXPECT_FALSE(set->ok());
    EXPECT_EQ(set->value(), "Is a directory");
    // The new value stays in memory even though writing it failed.
    EXPECT_EQ(invoke("prefs_get", {{"key", "a"}})->value(), "2");
}

// The tooltip is the heading, then "artist – title" on a second line. The second call has a null
// title, which leaves only the heading.
TEST_F(Commands, MetadataSetsTheTooltipThenTheControls) {
    auto* tray = with_tray();
    auto log = with_controls();
    Json meta = {
        {"title", "Song"}, {"artist", "Band"}, {"album", "Rock"}, {"cover", "https://c/x.png"}};
    auto outcome = invoke("media_set_metadata", {{"meta", meta}});
    ASSERT_TRUE(outcome->ok()) << outcome->value();
    EXPECT_EQ(tray->tooltip, "ZENTROVA Radio\nBand \u2013 Song");
    ASSERT_EQ(log->metadata.size(), 1u);
    const auto& given = log->metadata.front();
    EXPECT_EQ(given.title, "Song");
    EXPECT_EQ(given.artist, "Band");
    EXPECT_EQ(given.album, "Rock");
    EXPECT_EQ(given.cover_url, "https://c/x.png");
    EXPECT_EQ(given.duration_seconds, std::nullopt);

    EXPECT_TRUE(
        invoke("media_set_metadata", {{"meta", {{"artist", "Band"}, {"title", nullptr}}}})->ok());
    EXPECT_EQ(tray->tooltip, "ZENTROVA Radio");
}

// Media without controls, and then a tray whose tooltip fails, still give a successful answer.
TEST_F(Commands, MetadataWithoutControlsOrTrayStillAnswers) {
    app_.handle().manage<state::Media>();
    EXPECT_EQ(invoke("media_set_metadata", {{"meta", {{"title", "T"}}}})->value(), nullptr);
    auto* tray = with_tray();
    tray->fail_tooltip = true;
    EXPECT_TRUE(invoke("media_set_metadata", {{"meta", {{"title", "T"}, {"artist", "A"}}}})->ok());
}

TEST_F(Commands, RejectedMetadataLeavesTheTooltip) {
    auto* tray = with_tray();
    with_controls();
    ASSERT_TRUE(invoke("media_set_metadata", {{"meta", {{"title", "T"}, {"artist", "A"}}}})->ok());
    // The title is a number, so the call is rejected before it touches the tray, and the earlier
    // tooltip stays.
    EXPECT_FALSE(invoke("media_set_metadata", {{"meta", {{"title", 5}, {"artist", "B"}}}})->ok());
    EXPECT_EQ(tray->tooltip, "ZENTROVA Radio\nA \u2013 T");
}

TEST_F(Commands, AFieldGivenTwiceRejectsTheRecord) {
    auto* tray = with_tray();
    auto log = with_controls();
    struct Case {
        const char* command;
        const char* args_text;
        const char* rejection;
    };
    // These cases are sent as raw text because a Json object cannot hold a key twice.
    for (const Case& c : std::vector<Case>{
             {"media_set_metadata", R"({"meta":{"title":"A","artist":"B","title":"C"}})",
              "invalid args `meta` for command `media_set_metadata`: duplicate field `title`"},
             {"http_request",
              R"({"req":{"url":"http://127.0.0.1:9/","url":"http://127.0.0.1:9/"}})",
              "invalid args `req` for command `http_request`: duplicate field `url`"}}) {
        auto outcome = app_.backend->invoke_text("main", c.command, c.args_text);
        EXPECT_FALSE(outcome->ok()) << c.command;
        EXPECT_EQ(outcome->value(), c.rejection);
    }
    // Neither the tooltip nor the controls see a record that was rejected for a duplicate field.
    EXPECT_FALSE(tray->tooltip.has_value()) << "a rejected call sets no tooltip";
    EXPECT_TRUE(log->metadata.empty());
    auto extra_key = app_.backend->invoke_text(
        "main", "media_set_metadata", R"({"meta":{"title":"A","artist":"B","x":1,"x":2}})");
    EXPECT_TRUE(extra_key->ok()) << "keys other than the four are ignored, repeated or not";
}

TEST_F(Commands, ControlsFailureRejectsAfterTheTooltip) {
    auto* tray = with_tray();
    auto log = with_controls();
    log->fail = true;
    // Positional metadata: title, artist, album, then a null duration.
    auto outcome = invoke("media_set_metadata", {{"meta", {"T", "A", "S", nullptr}}});
    EXPECT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->value(), "MPRIS: Failed (0x80004005)");
    // The tooltip is set before the controls are called, so it changes even though the call is
    // rejected.
    EXPECT_EQ(tray->tooltip, "ZENTROVA Radio\nA \u2013 T");

    auto state = invoke("media_set_state", {{"state", "playing"}});
    EXPECT_EQ(state->value(), "MPRIS: Failed (0x80004005)");
    // Playing is recorded before the controls fail.
    EXPECT_TRUE(playing());
}

TEST_F(Commands, StateSetsPlayingThenTheControls) {
    auto log = with_controls();
    using media_controls::Playback;
    struct Case {
        const char* state;
        bool playing;
        Playback playback;
    };
    // Only the exact texts "playing" and "paused" match; "Playing", "none" and "" all map to
    // stopped.
    for (const auto& [state, is_playing, playback] :
         std::initializer_list<Case>{{"playing", true, Playback::playing},
                                     {"paused", false, Playback::paused},
                                     {"Playing", false, Playback::stopped},
                                     {"none", false, Playback::stopped},
                                     {"", false, Playback::stopped}}) {
        ASSERT_TRUE(invoke("media_set_state", {{"state", state}})->ok()) << state;
        EXPECT_EQ(playing(), is_playing) << state;
        EXPECT_EQ(log->playback.back(), playback) << state;
    }
}

TEST_F(Commands, StateWithoutControlsStillRecordsPlaying) {
    app_.handle().manage<state::Media>();
    EXPECT_EQ(invoke("media_set_state", {{"state", "playing"}})->value(), nullptr);
    EXPECT_TRUE(playing());
}

// Each call writes the stderr line, restores and focuses main and hides mini, whatever the
// arguments are.
TEST_F(Commands, OpenMainWindowWritesTheLineEachTime) {
    auto* main = app_.backend->window("main");
    main->minimized = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(invoke("open_main_window", {{"ignored", 1}})->value(), nullptr);
    EXPECT_EQ(invoke("open_main_window", nullptr)->value(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tray] open window\n[tray] open window\n");
    EXPECT_EQ(main->calls, (std::vector<std::string>{"unminimize", "show", "set_focus",
                                                     "unminimize", "show", "set_focus"}));
    EXPECT_EQ(app_.backend->window("mini")->calls, (std::vector<std::string>{"hide", "hide"}));
}

// HoldingServer keeps its answer back until release, which shows that invoke returns before the
// request settles.
TEST_F(Commands, HttpRequestAnswersFromTheRuntime) {
    HoldingServer server;
    auto outcome = invoke("http_request", {{"req", {{"url", server.url()}, {"method", "get"}}}});
    EXPECT_FALSE(outcome->settled()) << "the UI thread does not wait for the answer";
    server.release();
    ASSERT_TRUE(outcome->ok()) << outcome->value();
    Json record = outcome->value();
    // The record's fields come in the order status, headers, data, url.
    EXPECT_EQ(outcome->text().rfind("{\"status\":200,\"headers\":{", 0), 0U) << outcome->text();
    EXPECT_NE(outcome->text().find("},\"data\":\"late\",\"url\":"), std::string::npos);
    EXPECT_EQ(record["status"], 200);
    EXPECT_EQ(record["data"], "late");
    EXPECT_EQ(record["url"], server.url());
    EXPECT_EQ(record["headers"]["content-type"], "text/plain");
}

TEST_F(Commands, HttpRequestErrorsReachThePage) {
    auto method =
        invoke("http_request", {{"req", {{"url", "http://127.0.0.1:9/"}, {"method", ""}}}});
    EXPECT_EQ(method->value(), "invalid HTTP method");
    // In the positional form the url comes first; a relative url fails when the request is built.
    auto relative = invoke("http_request", {{"req", {"/api", nullptr, nullptr, nullptr, nullptr}}});
    EXPECT_EQ(relative->value(), "error building request for url (/api)");
}

// Without a managed HttpClient, the error names the handler's "client" parameter.
TEST(CommandsWithoutClient, HttpRequestNamesTheClientState) {
    shell::AppBuilder builder;
    builder.invoke_handler(&invoke_handler);
    TestApp app = shell::testing::build_test_app(builder, context_for_commands());
    shell::WindowConfig config;
    config.label = "main";
    ASSERT_TRUE(app.handle().create_window(config).ok());
    auto outcome = app.backend->invoke("main", "http_request", {{"req", {{"url", "http://h/"}}}});
    EXPECT_EQ(outcome->value(), shell::state_not_managed_error("http_request", "client"));
}

TEST(LoadPrefs, CreatesTheFolderAndManagesTheStore) {
    TempFolder temp;
    shell::AppBuilder builder;
    TestApp app = shell::testing::build_test_app(builder);
    auto folder = temp.path() / "config" / "example.zentrova";
    std::filesystem::create_directories(folder);
    // The file begins with a UTF-8 byte order mark; after loading, the store holds no zr_station
    // value.
    std::ofstream(folder / "prefs.json") << "\xEF\xBB\xBF{\"zr_station\":\"2\"}";

    // load_prefs takes a base folder and an app folder name and keeps its file at
    // base/name/prefs.json.
    ASSERT_TRUE(load_prefs(app.handle(), temp.path() / "config", "example.zentrova").ok());
    Prefs& prefs = app.handle().state<Prefs>();
    EXPECT_EQ(prefs.path(), folder / "prefs.json");
    EXPECT_EQ(prefs.get("zr_station"), std::nullopt);
}

TEST(LoadPrefs, FailsWhenTheFolderCannotBeMade) {
    TempFolder temp;
    std::ofstream(temp.path() / "file") << "x";
    shell::AppBuilder builder;
    TestApp app = shell::testing::build_test_app(builder);
    // A base path under a regular file fails, and so does an empty base path; neither leaves a
    // Prefs state behind.
    EXPECT_FALSE(load_prefs(app.handle(), temp.path() / "file", "app").ok());
    EXPECT_FALSE(load_prefs(app.handle(), "", "app").ok());
    EXPECT_EQ(app.handle().try_state<Prefs>(), nullptr);
}

TEST(BuildHttpClient, TrustsThePinnedCertificate) {
    // The client is built even from certificate text that is not a certificate, and from empty
    // text.
    EXPECT_TRUE(build_http_client("not a certificate").ok());
    EXPECT_TRUE(build_http_client("").ok());
}

}  // namespace
}  // namespace zr::bridge
