/*
 * Drives `start_update_task` with a fake clock, so timed passes run only when a test calls
 * `advance`. The fixture hands the task scripted `UpdateSteps` whose answers come from `Script`.
 * Each step is recorded as "what@seconds" in `events`, log lines go to `log`, and `alive` counts
 * the step objects that still exist. The playing flag is counted on each read. The last test
 * replaces the script with the real `Updater` against a local HTTPS server, a real minisign key
 * and a recording launcher, and follows one update from check to hand-over.
 */
#include "update/update_task.h"

#include <gtest/gtest.h>

#include <deque>

#include "update_support/fake_scheduler.h"
#include "update_support/https_server.h"
#include "update_support/minisign_tool.h"
#include "update_support/recording_launcher.h"

namespace zr::update {
namespace {

using std::chrono::seconds;
using testing::FakeScheduler;

// What each step answers, in order of the calls; the last answer repeats.
struct Script {
    // By default a check finds nothing, a download gives two bytes, and an install fails, so a
    // test sets only the answers it cares about.
    std::deque<Result<std::optional<AvailableUpdate>>> checks{std::optional<AvailableUpdate>()};
    std::deque<Result<Bytes>> downloads{Bytes{'M', 'Z'}};
    std::deque<Status> installs{make_error("install failed")};
    bool build_fails = false;
};

// Pops an answer only while another one follows, so the last answer stays and repeats for every
// later call.
template <class T>
T next(std::deque<T>& answers) {
    T answer = answers.front();
    if (answers.size() > 1) {
        answers.pop_front();
    }
    return answer;
}

Result<std::optional<AvailableUpdate>> update_to(const std::string& version) {
    AvailableUpdate update;
    update.version = version;
    return std::optional<AvailableUpdate>(std::move(update));
}

class UpdateTaskTest : public ::testing::Test {
  protected:
    // Records every step as "what@seconds".
    class Steps final : public UpdateSteps {
      public:
        // `alive` goes up and down with each step object, which lets a test see that a pass
        // dropped its updater.
        explicit Steps(UpdateTaskTest& test) : test_(test) { ++test_.alive; }
        ~Steps() override { --test_.alive; }
        Result<std::optional<AvailableUpdate>> check() override {
            test_.record("check");
            return next(test_.script.checks);
        }
        Result<Bytes> download(const AvailableUpdate& update) override {
            test_.record("download " + update.version);
            return next(test_.script.downloads);
        }
        Status install(const AvailableUpdate& update, const Bytes& bytes) override {
            test_.record("install " + update.version + " " + std::to_string(bytes.size()));
            return next(test_.script.installs);
        }

      private:
        UpdateTaskTest& test_;
    };

    // The scheduler port does not own the scheduler; the fixture's `shared_ptr` keeps it alive for
    // the test's length.
    void start() {
        start_update_task(
            UpdateTaskPorts{.build_updater = [this]() -> Result<std::unique_ptr<UpdateSteps>> {
                                record("build");
                                if (script.build_fails) {
                                    return make_error("cannot build");
                                }
                                // Every pass calls this builder, so a test can change
                                // `script.build_fails` between passes.
                                return std::unique_ptr<UpdateSteps>(std::make_unique<Steps>(*this));
                            },
                            .playing =
                                [this] {
                                    ++playing_reads;
                                    return playing;
                                },
                            .restart = [this] { record("restart"); },
                            .log = [this](const std::string& line) { log.push_back(line); },
                            .scheduler = scheduler->port()});
    }

    // Stamps each event with the fake clock's seconds, for example "check@21600" after one pause.
    void record(const std::string& what) {
        events.push_back(what + "@" + std::to_string(scheduler->now().count()));
    }

    Script script;
    bool playing = false;
    int playing_reads = 0;
    int alive = 0;
    std::vector<std::string> events;
    std::vector<std::string> log;
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
};

using Events = std::vector<std::string>;

// The first pass runs inside `start` at 0. At 21,599 s nothing new has happened; one more second
// reaches 21,600 and a second pass, and another 21,600 s reaches 43,200.
TEST_F(UpdateTaskTest, ChecksAtOnceAndThenSixHoursAfterEachPass) {
    start();
    EXPECT_EQ(events, (Events{"build@0", "check@0"}));
    scheduler->advance(seconds(21'599));
    EXPECT_EQ(events.size(), 2u);
    scheduler->advance(seconds(1));
    scheduler->advance(seconds(21'600));
    EXPECT_EQ(events, (Events{"build@0", "check@0", "build@21600", "check@21600", "build@43200",
                              "check@43200"}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(alive, 0);  // each pass builds its own updater and drops it
    // One timer is left, the next pass.
    EXPECT_EQ(scheduler->pending(), 1u);
}

// A failed check writes one line with the "[update] check failed: " prefix and the error's text,
// and the next pass still comes after the pause.
TEST_F(UpdateTaskTest, AFailedCheckWritesOneLine) {
    script.checks = {make_error("Could not fetch a valid release JSON from the remote"),
                     std::optional<AvailableUpdate>()};
    start();
    scheduler->advance(pass_pause);
    EXPECT_EQ(
        log,
        (Events{"[update] check failed: Could not fetch a valid release JSON from the remote"}));
    EXPECT_EQ(events, (Events{"build@0", "check@0", "build@21600", "check@21600"}));
}

// The failed build at 0 logs nothing and leaves out the check, but the next pass is still
// scheduled. A failed download logs only its "downloading" line and never installs. The playing
// flag is never read, because no download succeeded.
TEST_F(UpdateTaskTest, AFailedBuildOrDownloadIsDropped) {
    script.build_fails = true;
    start();
    script.build_fails = false;
    script.checks = {update_to("2.12.0")};
    script.downloads = {make_error("The signature verification failed")};
    scheduler->advance(pass_pause);
    scheduler->advance(pass_pause);
    EXPECT_EQ(events, (Events{"build@0", "build@21600", "check@21600", "download 2.12.0@21600",
                              "build@43200", "check@43200", "download 2.12.0@43200"}));
    EXPECT_EQ(log, (Events{"[update] downloading 2.12.0", "[update] downloading 2.12.0"}));
    EXPECT_EQ(playing_reads, 0);
}

// The playing flag is first read at 0 after the download, then once per minute. At 130 s it turns
// false, at 179 s there are still three events, and the read at 180 s lets the install of the two
// bytes go ahead.
TEST_F(UpdateTaskTest, WaitsWhilePlayingAndInstallsTheFirstVersionFound) {
    script.checks = {update_to("2.12.0"), update_to("2.13.0")};
    playing = true;
    start();
    scheduler->advance(seconds(130));
    playing = false;  // the page reports "paused"
    scheduler->advance(seconds(49));
    EXPECT_EQ(events.size(), 3u);
    scheduler->advance(seconds(1));
    EXPECT_EQ(events, (Events{"build@0", "check@0", "download 2.12.0@0", "install 2.12.0 2@180"}));
    // Reads at 0, 60, 120 and 180 make four.
    EXPECT_EQ(playing_reads, 4);  // at 0, 60, 120 and 180
    EXPECT_EQ(log, (Events{"[update] downloading 2.12.0", "[update] installing 2.12.0"}));

    // The failed install is dropped; the pause counts from the end of the pass.
    scheduler->advance(pass_pause - seconds(1));
    EXPECT_EQ(events.size(), 4u);
    scheduler->advance(seconds(1));
    // The next pass starts one pause after the install at 180 s, at 21,780 s, and the second
    // scripted check now offers a newer version.
    EXPECT_EQ(events.at(4), "build@21780");
    EXPECT_EQ(events.at(6), "download 2.13.0@21780");
}

TEST_F(UpdateTaskTest, RestartsWhenInstallReturnsWithoutError) {
    script.checks = {update_to("2.12.0")};
    // An empty `Status` counts as success, and only then is `restart` called, in the same pass.
    script.installs = {Status()};
    start();
    EXPECT_EQ(events, (Events{"build@0", "check@0", "download 2.12.0@0", "install 2.12.0 2@0",
                              "restart@0"}));
    EXPECT_EQ(log, (Events{"[update] downloading 2.12.0", "[update] installing 2.12.0"}));
}

// The newline and the carriage return in the error turn into spaces, so an error text cannot add a
// second, forged log line.
TEST_F(UpdateTaskTest, LogLinesStayOneLine) {
    script.checks = {make_error("invalid value for `pub_date`: x\n[update] installing 9.9.9\r")};
    start();
    EXPECT_EQ(
        log,
        (Events{
            "[update] check failed: invalid value for `pub_date`: x [update] installing 9.9.9 "}));
}

// The check throws on every pass. The pass ends, but the next one is still scheduled: two builds
// after one pause, and one timer left.
TEST_F(UpdateTaskTest, AThrowingStepEndsOnlyThePass) {
    struct Throwing final : UpdateSteps {
        Result<std::optional<AvailableUpdate>> check() override { throw std::bad_alloc(); }
        Result<Bytes> download(const AvailableUpdate&) override { return Bytes(); }
        Status install(const AvailableUpdate&, const Bytes&) override { return {}; }
    };
    int builds = 0;
    start_update_task({[&]() -> Result<std::unique_ptr<UpdateSteps>> {
                           ++builds;
                           return std::unique_ptr<UpdateSteps>(std::make_unique<Throwing>());
                       },
                       [] { return false; }, [] {}, [](const std::string&) {}, scheduler->port()});
    scheduler->advance(pass_pause);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(scheduler->pending(), 1u);
}

// The real updater against a real server, driven by the fake clock up to the launcher.
TEST(UpdateTask, FindsDownloadsWaitsAndHandsOver) {
    testing::MinisignTool key;
    testing::HttpsServer server;
    testing::TempDir temp;
    const std::string installer = "MZ installer of 2.12.0";
    server.route("/setup.exe", testing::Route(200, installer, "application/octet-stream"));
    // The signature carries a trusted comment naming the version.
    Json entry = {{"url", server.url("/setup.exe")},
                  {"signature", key.sign(installer, {false, "version:2.12.0"})}};
    // The manifest's version has a leading "v", and the log lines show it as "2.12.0".
    Json manifest = {{"version", "v2.12.0"},
                     {"pub_date", "2025-10-20T08:00:00Z"},
                     {"platforms", {{"windows-x86_64-nsis", entry}, {"windows-x86_64", entry}}}};
    server.route("/latest.json", testing::Route(200, manifest.dump()));

    std::vector<std::string> events;
    auto launcher = std::make_shared<testing::RecordingLauncher>(events);
    auto scheduler = std::make_shared<FakeScheduler>();
    bool playing = true;
    std::vector<std::string> log;
    start_update_task(UpdateTaskPorts{
        .build_updater = [&]() -> Result<std::unique_ptr<UpdateSteps>> {
            UpdaterConfig config;
            config.settings.endpoints = {server.url("/latest.json")};
            config.settings.pubkey = key.public_key();
            // The current version is below the offered one, so the check reports an update.
            config.current_version = "2.11.261020";
            config.app_name = "ZENTROVA Radio";
            config.target = "windows";
            config.arch = "x86_64";
            config.installer_kind = "nsis";
            // Adds the test CA, so the updater accepts the local server's certificate.
            config.extra_certificates = testing::HttpsServer::ca_pem();
            config.temp_dir = temp.path();
            // `exit_process` only records the code, so the test process keeps running after the
            // hand-over.
            auto updater = Updater::create(
                config, {.pre_exit = [&] { events.push_back("pre-exit"); },
                         .launcher = launcher,
                         .exit_process =
                             [&](int code) { events.push_back("exit " + std::to_string(code)); }});
            if (!updater) {
                return updater.error();
            }
            return std::unique_ptr<UpdateSteps>(std::move(updater).value());
        },
        .playing = [&] { return playing; },
        .restart = [&] { events.push_back("restart"); },
        .log = [&](const std::string& line) { log.push_back(line); },
        .scheduler = scheduler->port()});

    // The check and the download run at once inside `start_update_task`, and the task then waits
    // because playing is true.
    EXPECT_EQ(log, (Events{"[update] downloading 2.12.0"}));
    // Nothing is handed over while playing.
    EXPECT_TRUE(events.empty());
    playing = false;
    // After one poll interval with playback stopped, the installer is handed over.
    scheduler->advance(silence_poll);
    EXPECT_EQ(log, (Events{"[update] downloading 2.12.0", "[update] installing 2.12.0"}));
    // The order of the hand-over is pre-exit, then launch, then exit with 0, then restart.
    EXPECT_EQ(events, (Events{"pre-exit", "launch", "exit 0", "restart"}));
    ASSERT_EQ(launcher->launched.size(), 1u);
    EXPECT_EQ(launcher->launched[0].joined_arguments(), "/P /UPDATE /R /ARGS");
    EXPECT_EQ(std::filesystem::path(launcher->launched[0].program).filename(),
              "ZENTROVA Radio-2.12.0-installer.exe");
    EXPECT_EQ(server.requests().size(), 2u);  // one check and one download, no check while waiting
}

}  // namespace
}  // namespace zr::update
