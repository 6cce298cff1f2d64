/*
 * Exercises Updater's download and install steps with installers signed by test minisign keys and
 * served from a local HTTPS server. The fixture's offer serves a manifest and an installer, then
 * runs a check to obtain the AvailableUpdate. Later calls to updater build fresh Updaters whose
 * hooks append to events instead of ending the process, so tests can assert that pre-exit, launch
 * and exit happen in that order or not at all. The tests cover which signatures pass, a second
 * verification inside install, the command built for each installer format, download errors and
 * limits, failures that keep the program running, and one real exit in a death test. The HTTP
 * status helpers are tested at the end.
 */
#include <gtest/gtest.h>

#include "update/http_status.h"
#include "update/minisign.h"
#include "update/updater.h"
#include "update_support/https_server.h"
#include "update_support/minisign_tool.h"
#include "update_support/recording_launcher.h"
#include "update_support/zip_builder.h"

namespace zr::update {
namespace {

using testing::bytes_of;
using testing::HttpsServer;
using testing::make_zip;
using testing::MinisignTool;
using testing::read_file;
using testing::RecordingLauncher;
using testing::Route;
using testing::SignOptions;
using testing::TempDir;

// The key the updater trusts: updater() configures its public key and no other.
const MinisignTool& key() {
    return testing::test_key();
}
// A second key whose signatures the updater must reject with the different-key error.
const MinisignTool& other_key() {
    return testing::other_test_key();
}

// The explicit length of 33 is needed because the literal holds a NUL byte. The constructor
// without a length would stop at that byte.
const std::string nsis_bytes("MZ\x90\x00 the NSIS installer of 2.12.0", 33);
// offer always serves under the nsis key. HandsEachKindToItsInstaller shows that these bytes still
// go to msiexec, so the installer format is taken from the content.
const std::string msi_bytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " msi package";

class UpdaterInstall : public ::testing::Test {
  protected:
    // Serves a manifest for `version` whose NSIS installer is `served` and whose signature is
    // `signature`, and answers the check's update. The entry for other installer kinds names
    // a file that is not there.
    AvailableUpdate offer(const std::string& served, const std::string& signature,
                          const std::string& version = "2.12.0") {
        // The installer is served as an octet stream, matching the Accept header that download
        // sends.
        server.route("/setup", Route(200, served, "application/octet-stream"));
        Json manifest = {
            {"version", version},
            {"platforms",
             {{"windows-x86_64-nsis", {{"url", server.url("/setup")}, {"signature", signature}}},
              {"windows-x86_64", {{"url", server.url("/missing")}, {"signature", signature}}}}}};
        server.route("/latest.json", Route(200, manifest.dump()));
        // The check runs on a fresh Updater, so the update it returns is independent of the
        // Updaters the tests create later.
        auto update = updater()->check();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The message tells "no update" apart from an error.
        EXPECT_TRUE(update && update.value()) << (update ? "no update" : update.error().message);
        return *update.value();
    }

    // A new Updater is built from the fixture's current limits on each call. A test can therefore
    // change limits after offer, as RefusesAnInstallerOverTheLimit does. Passing with replaces the
    // recording launcher for that Updater only.
    std::unique_ptr<Updater> updater(std::shared_ptr<InstallerLauncher> with = nullptr) {
        UpdaterConfig config;
        config.settings.endpoints = {server.url("/latest.json")};
        config.settings.pubkey = key().public_key();
        config.current_version = "2.11.261020";
        config.app_name = "ZENTROVA Radio";
        config.target = "windows";
        config.arch = "x86_64";
        config.installer_kind = "nsis";
        config.extra_certificates = HttpsServer::ca_pem();
        config.temp_dir = temp.path();
        config.system_root = R"(C:\Windows)";
        config.limits = limits;
        // pre_exit and exit_process only record events. Because of this, install returns after a
        // successful handover, and the test can inspect what happened.
        UpdaterHooks hooks{
            .pre_exit = [this] { events.push_back("pre-exit"); },
            .launcher = with ? with : launcher,
            .exit_process = [this](int code) { events.push_back("exit " + std::to_string(code)); }};
        return std::move(Updater::create(std::move(config), std::move(hooks)).value());
    }

    // Counts the entries directly in the temp folder. Each successful install leaves one update
    // folder there.
    std::size_t folders_written() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(temp.path()),
                          std::filesystem::directory_iterator()));
    }

    HttpsServer server;
    TempDir temp;
    UpdaterLimits limits;
    std::vector<std::string> events;
    // The launcher appends "launch" to the same events vector, so the vector captures the full
    // order around the hooks.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>(events);
};

struct SignatureCase {
    const char* name;
    // legacy selects the older signing mode, which signs the bytes instead of their hash.
    bool legacy;
    // The text placed in the signature's trusted comment, or null for none.
    const char* comment;
    bool other_key;
    bool tampered;  // one byte of the served installer differs from the signed one
    std::string error;
};

TEST_F(UpdaterInstall, SignaturesDecideDownloadAndInstall) {
    // A version in the trusted comment must match the version the endpoint announced, or both
    // download and install fail with this text.
    const std::string tamper =
        "The update was signed for version 2.11.0 but the update endpoint announced version "
        "2.12.0. The endpoint response may have been tampered with to force installing a "
        "different release.";
    // "timestamp:1\tversion:2.12.0" shows that the version is found among other tab-separated
    // fields. "version:v2.12.0" shows that a leading v still matches 2.12.0.
    const SignatureCase cases[] = {
        {"prehashed", false, nullptr, false, false, ""},
        {"legacy", true, nullptr, false, false, ""},
        {"signed version", false, "timestamp:1\tversion:2.12.0", false, false, ""},
        {"legacy signed version", true, "version:v2.12.0", false, false, ""},
        {"other version", false, "version:2.11.0", false, false, tamper},
        {"other key", false, nullptr, true, false, minisign::different_key_error},
        {"tampered byte", false, nullptr, false, true, minisign::verification_error},
        {"tampered byte, legacy", true, nullptr, false, true, minisign::verification_error},
    };
    for (const auto& c : cases) {
        // events and the launch list are reset so that each case checks only its own hooks.
        events.clear();
        launcher->launched.clear();
        SignOptions options{c.legacy,
                            c.comment ? std::optional<std::string>(c.comment) : std::nullopt};
        // The signature always covers the unaltered bytes. Only the served copy may have a byte
        // flipped.
        std::string signature = (c.other_key ? other_key() : key()).sign(nsis_bytes, options);
        std::string served = nsis_bytes;
        if (c.tampered) {
            // Flipping the lowest bit of the last byte makes the served installer one byte
            // different from what was signed.
            served[served.size() - 1] ^= 1;
        }
        AvailableUpdate update = offer(served, signature);
        auto up = updater();
        auto downloaded = up->download(update);
        // install receives the served bytes directly, not the download result, so each path is
        // checked on its own and both must give the same error.
        Status installed = up->install(update, bytes_of(served));
        if (!c.error.empty()) {
            ASSERT_FALSE(downloaded) << c.name;
            EXPECT_EQ(downloaded.error().message, c.error) << c.name;
            ASSERT_FALSE(installed) << c.name;
            EXPECT_EQ(installed.error().message, c.error) << c.name;
            // A refused signature must leave the hooks untouched: pre-exit does not run, nothing
            // is launched and there is no exit.
            EXPECT_TRUE(events.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(downloaded) << c.name << ": " << downloaded.error().message;
        EXPECT_EQ(downloaded.value(), bytes_of(nsis_bytes)) << c.name;
        ASSERT_TRUE(installed) << c.name << ": " << installed.error().message;
        EXPECT_EQ(events, (std::vector<std::string>{"pre-exit", "launch", "exit 0"})) << c.name;
        ASSERT_EQ(launcher->launched.size(), 1u);
        // With no start arguments, the NSIS installer gets only its four fixed switches.
        EXPECT_EQ(launcher->launched[0].joined_arguments(), "/P /UPDATE /R /ARGS") << c.name;
    }
    // Four cases succeed. Every failed case is stopped before anything is written below temp.
    EXPECT_EQ(folders_written(), 4u);  // one per successful install, none for the others
}

TEST_F(UpdaterInstall, InstallVerifiesTheBytesAgain) {
    AvailableUpdate update = offer(nsis_bytes, key().sign(nsis_bytes));
    auto up = updater();
    auto downloaded = up->download(update);
    ASSERT_TRUE(downloaded);
    Bytes bytes = downloaded.value();
    // Flipping bit 0x40 of byte 3 after a good download shows that install verifies the bytes it
    // is handed itself. No folder being written shows that this check comes before anything is
    // saved.
    bytes[3] ^= 0x40;
    Status installed = up->install(update, bytes);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, minisign::verification_error);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(folders_written(), 0u);
}

TEST_F(UpdaterInstall, HandsEachKindToItsInstaller) {
    const std::string zip = [] {
        // The archive holds a text file and one setup program. The last expectation shows that
        // only the program's bytes are extracted and launched.
        Bytes archive = make_zip(
            {{"README.txt", "read me"}, {"ZENTROVA Radio_2.12.0_x64-setup.exe", "MZ zipped"}});
        return std::string(archive.begin(), archive.end());
    }();
    struct {
        std::string bytes;
        const char* file;  // below the update folder
        bool msiexec;
    } cases[] = {
        {nsis_bytes, "ZENTROVA Radio-2.12.0-installer.exe", false},
        {msi_bytes, "ZENTROVA Radio-2.12.0-installer.msi", true},
        {zip, "ZENTROVA Radio_2.12.0_x64-setup.exe", false},
    };
    for (const auto& c : cases) {
        launcher->launched.clear();
        AvailableUpdate update = offer(c.bytes, key().sign(c.bytes));
        // The start arguments are set on the update after the check, and install takes them from
        // there.
        update.start_arguments = {"--tray", "a b"};
        auto up = updater();
        auto downloaded = up->download(update);
        ASSERT_TRUE(downloaded) << downloaded.error().message;
        ASSERT_TRUE(up->install(update, downloaded.value()));
        ASSERT_EQ(launcher->launched.size(), 1u);
        const InstallerCommand& command = launcher->launched[0];
        // For msiexec, the installer's path is the second argument and arrives in quotes. For the
        // other formats, the path is the program itself.
        std::string path = c.msiexec ? command.arguments.at(1) : command.program;
        if (c.msiexec) {
            // The msiexec path is built from system_root, which updater() sets to C:\Windows.
            EXPECT_EQ(command.program, R"(C:\Windows\System32\msiexec.exe)");
            ASSERT_EQ(path.front(), '"');
            path = path.substr(1, path.size() - 2);
            // Inside LAUNCHAPPARGS the whole list is quoted and the quotes around "a b" are
            // doubled. This gives the text --tray ""a b"" inside the outer pair of quotes.
            EXPECT_EQ(command.joined_arguments(),
                      "/i \"" + path +
                          "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--tray "
                          "\"\"a b\"\"\"");
        } else {
            // The NSIS switches come first. The start arguments follow, with the argument
            // containing a space in quotes.
            EXPECT_EQ(command.joined_arguments(), "/P /UPDATE /R /ARGS --tray \"a b\"");
        }
        // NSIS and MSI installers are saved under the application name, the version and
        // "installer" with their extension, while the zip's program keeps its name from the
        // archive.
        EXPECT_EQ(std::filesystem::path(path).filename(), c.file);
        // The grandparent check shows that each install writes into its own folder directly below
        // temp.
        EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), temp.path());
        EXPECT_EQ(read_file(path), c.bytes == zip ? "MZ zipped" : c.bytes);
    }
}

TEST_F(UpdaterInstall, DownloadAsksForBytesAndReportsTheStatus) {
    AvailableUpdate update = offer(nsis_bytes, key().sign(nsis_bytes));
    ASSERT_TRUE(updater()->download(update));
    auto requests = server.requests();
    // The last request must be the installer fetch, sent with Accept set to octet-stream and with
    // the same User-Agent as the check.
    ASSERT_EQ(requests.back().path, "/setup");
    EXPECT_EQ(requests.back().accept, "application/octet-stream");
    EXPECT_EQ(requests.back().user_agent, "zentrova-updater/1.0");

    // The reason phrases come from the standard table, since the status text is formed from the
    // code and a phrase.
    for (auto [code, text] : {std::pair{403, "403 Forbidden"},
                              {404, "404 Not Found"},
                              {500, "500 Internal Server Error"}}) {
        // Routing /setup again replaces the installer with an error answer. A fresh Updater then
        // downloads for each status.
        server.route("/setup", Route(code, "no"));
        auto downloaded = updater()->download(update);
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error().message,
                  std::string("Download request failed with status: ") + text);
    }
}

TEST_F(UpdaterInstall, RefusesAnInstallerOverTheLimit) {
    AvailableUpdate update = offer(nsis_bytes, key().sign(nsis_bytes));
    // One byte below the installer's size is enough to refuse it, with the same message format as
    // the manifest limit. Because limits is read when updater() builds the Updater, changing it
    // after offer still takes effect.
    limits.max_installer_bytes = nsis_bytes.size() - 1;
    auto downloaded = updater()->download(update);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().message,
              "the response is larger than " + std::to_string(nsis_bytes.size() - 1) + " bytes");
}

TEST_F(UpdaterInstall, FailuresLeaveTheProgramRunning) {
    const std::string script = "#!/bin/sh\necho not an installer\n";
    AvailableUpdate update = offer(script, key().sign(script));
    auto downloaded = updater()->download(update);
    ASSERT_TRUE(downloaded);
    // The script carries a valid signature but is in none of the recognised formats. The format
    // check fails before any hook runs.
    Status installed = updater()->install(update, downloaded.value());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "invalid updater binary format");
    EXPECT_TRUE(events.empty());

    // This launcher returns the given error instead of recording a successful launch.
    auto refusing = std::make_shared<RecordingLauncher>(
        events, make_error("ShellExecuteW failed with code 31"));
    update = offer(nsis_bytes, key().sign(nsis_bytes));
    installed = updater(refusing)->install(update, bytes_of(nsis_bytes));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "ShellExecuteW failed with code 31");
    // pre_exit has already run when the launch fails, but exit does not follow, so the program
    // keeps running with its facilities released.
    EXPECT_EQ(events, (std::vector<std::string>{"pre-exit", "launch"}));
}

TEST_F(UpdaterInstall, ThisPlatformCannotStartAWindowsInstaller) {
    AvailableUpdate update = offer(nsis_bytes, key().sign(nsis_bytes));
    // The real launcher for the platform the tests run on refuses a Windows installer. The empty
    // events and zero folders show that it refuses before pre_exit and before anything is written.
    Status installed = updater(platform_launcher())->install(update, bytes_of(nsis_bytes));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "a Windows installer cannot be started on this platform");
    EXPECT_TRUE(events.empty());  // the facilities were not released for nothing
    EXPECT_EQ(folders_written(), 0u);
}

TEST_F(UpdaterInstall, ASuccessfulHandOverEndsTheProcessWithCodeZero) {
    // Forked without a new start, so the child writes only below this test's folders and the
    // parent removes them.
    GTEST_FLAG_SET(death_test_style, "fast");
    AvailableUpdate update = offer(nsis_bytes, key().sign(nsis_bytes));
    Bytes bytes = bytes_of(nsis_bytes);
    auto install_with_real_exit = [&] {
        UpdaterConfig config;
        config.settings.pubkey = key().public_key();
        config.current_version = "2.11.261020";
        config.temp_dir = temp.path();
        // Only the launcher hook is set. exit_process stays empty, so a successful install ends
        // the process itself.
        auto up = Updater::create(config, {{}, {}, launcher, {}});
        static_cast<void>(up.value()->install(update, bytes));
        std::_Exit(3);  // install returned although the installer started
    };
    EXPECT_EXIT(install_with_real_exit(), ::testing::ExitedWithCode(0), "");
}

TEST(HttpStatus, ReasonPhrases) {
    // reason_phrase_of reads the text after the code on a status line and trims trailing spaces.
    // It returns an empty phrase when the line has none or is not a status line.
    EXPECT_EQ(reason_phrase_of("HTTP/1.1 404 Not Found\r\n"), "Not Found");
    EXPECT_EQ(reason_phrase_of("HTTP/1.1 599 Custom Reason \r\n"), "Custom Reason");
    EXPECT_EQ(reason_phrase_of("HTTP/2 404 \r\n"), "");
    EXPECT_EQ(reason_phrase_of("HTTP/2 404\r\n"), "");
    EXPECT_EQ(reason_phrase_of("Server: x\r\n"), "");
    // status_text uses the given phrase when there is one and otherwise falls back to the standard
    // phrase. For a code without a standard phrase, such as 599, it gives only the number.
    EXPECT_EQ(status_text(404, ""), "404 Not Found");
    EXPECT_EQ(status_text(403, "Nope"), "403 Nope");
    EXPECT_EQ(status_text(418, ""), "418 I'm a teapot");
    EXPECT_EQ(status_text(599, ""), "599");
    struct {
        long code;
        const char* phrase;
    } table[] = {{100, "Continue"},
                 {200, "OK"},
                 {204, "No Content"},
                 {306, ""},
                 {308, "Permanent Redirect"},
                 {429, "Too Many Requests"},
                 {451, "Unavailable For Legal Reasons"},
                 {511, "Network Authentication Required"},
                 {0, ""},
                 {99, ""},
                 {512, ""}};
    for (const auto& entry : table) {
        EXPECT_EQ(standard_reason_phrase(entry.code), entry.phrase) << entry.code;
    }
}

}  // namespace
}  // namespace zr::update
