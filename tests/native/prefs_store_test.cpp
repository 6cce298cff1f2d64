/*
 * Tests the preferences store. parse_prefs() reads a JSON object of string values and gives an
 * empty map for anything else, and serialise_prefs() writes exact bytes back. open_prefs_file()
 * makes the folder and reads prefs.json. A Prefs object answers get() from memory, while set()
 * changes memory first and then writes the whole map through prefs.tmp under a lock on prefs.lock.
 * Lock tries, waits and the clock come in through LockTries, so FakeTime drives the waiting
 * without sleeping. Forked processes act as a stopped lock holder, an unprivileged user and two
 * programs saving at once.
 */
#include "bridge/prefs_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "temp_folder.h"

namespace zr::bridge {
namespace {

// Reads the bytes unchanged; a missing file gives an empty string, since the stream fails at once.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file; the unnamed stream is flushed and closed at the end of the statement.
void write_all(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One text and the map parse_prefs must give for it; an expected empty map also stands for a
// rejected text.
struct ParseCase {
    const char* name;
    std::string text;
    PrefsMap expected;
};
// Prints only the case name, which keeps control bytes of the text out of gtest's messages.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.name);
}

class ParsePrefs : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsePrefs, GivesTheMapOrNothing) {
    EXPECT_EQ(parse_prefs(GetParam().text), GetParam().expected);
}

// A value that is not a string rejects the whole text, not just its entry, even under a key that a
// later string repeats. A string repeated under one key keeps the last. A byte order mark, bad
// UTF-8 anywhere or anything after the object also give the empty map, while white space around
// and inside the object is allowed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePrefs,
    testing::Values(ParseCase{"two_keys",
                              R"({"zr_station":"2","zr_eq":"flat"})",
                              {{"zr_station", "2"}, {"zr_eq", "flat"}}},
                    ParseCase{"empty_object_in_white_space", " \t\r\n{}\n \r\t", {}},
                    ParseCase{"white_space_around_entries", "\n{ \"a\" : \"1\" }\n", {{"a", "1"}}},
                    ParseCase{"later_duplicate_wins",
                              R"({"a":"first","b":"x","a":"second"})",
                              {{"a", "second"}, {"b", "x"}}},
                    ParseCase{"repeated_key_number_first", R"({"a":1,"a":"3"})", {}},
                    ParseCase{"repeated_key_number_last", R"({"a":"3","a":1})", {}},
                    ParseCase{"repeated_key_object_first", R"({"a":{},"b":"2","a":"3"})", {}},
                    ParseCase{"repeated_key_array_first", R"({"a":["x"],"a":"3"})", {}},
                    ParseCase{"byte_order_mark", "\xEF\xBB\xBF{\"a\":\"1\"}", {}},
                    ParseCase{"one_number_value_empties_all", R"({"a":"1","b":2})", {}},
                    ParseCase{"null_value", R"({"a":null})", {}},
                    ParseCase{"nested_object_value", R"({"a":{"b":"c"}})", {}},
                    ParseCase{"invalid_utf8_in_value", "{\"a\":\"\xC3\x28\"}", {}},
                    ParseCase{"invalid_utf8_after_object", "{}\xFF", {}},
                    ParseCase{"text_after_object", R"({"a":"1"} x)", {}},
                    ParseCase{"second_object", R"({"a":"1"}{})", {}},
                    ParseCase{"array", R"(["a"])", {}}, ParseCase{"string", R"("a")", {}},
                    ParseCase{"empty_text", "", {}},
                    ParseCase{"escapes_read_back",
                              R"({"k":"line\nquote\"\u00e4\u001f"})",
                              {{"k", "line\nquote\"\xC3\xA4\x1F"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A map and the exact text serialise_prefs must write for it.
struct WrittenCase {
    const char* name;
    PrefsMap values;
    std::string expected;
};
void PrintTo(const WrittenCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.name);
}

class SerialisePrefs : public testing::TestWithParam<WrittenCase> {};

TEST_P(SerialisePrefs, WritesTheExactBytes) {
    std::string text = serialise_prefs(GetParam().values);
    EXPECT_EQ(text, GetParam().expected);
    // Reading the text back must give the map, so every written case also round-trips.
    EXPECT_EQ(parse_prefs(text), GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, SerialisePrefs,
    testing::Values(
        WrittenCase{"empty", {}, "{}"},
        WrittenCase{"the_23_byte_example", {{"zr_station", "2"}}, "{\n  \"zr_station\": \"2\"\n}"},
        WrittenCase{"line_feed_quote_and_umlaut",
                    {{"k", "a\nb\"c\xC3\xA4"}},
                    "{\n  \"k\": \"a\\nb\\\"c\xC3\xA4\"\n}"},
        WrittenCase{"controls",
                    {{"k", std::string("\x08\x09\x0C\x0D\x1F\x01\x7F/\\", 9)}},
                    "{\n  \"k\": \"\\b\\t\\f\\r\\u001f\\u0001\x7F/\\\\\"\n}"},
        WrittenCase{"escaped_key", {{"a\"b", ""}}, "{\n  \"a\\\"b\": \"\"\n}"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SerialisePrefs, TheExampleIs23Bytes) {
    // 23 = 1 for "{", 1 line feed, 2 spaces, 12 for the quoted key, 2 for ": ", 3 for the quoted
    // value, 1 line feed and 1 for "}".
    EXPECT_EQ(serialise_prefs({{"zr_station", "2"}}).size(), 23u);
}

TEST(SerialisePrefs, SeparatesEntriesWithCommaAndLineFeed) {
    PrefsMap values{{"a", "1"}, {"b", "2"}};
    std::string text = serialise_prefs(values);
    // The map's order is not fixed, so either order passes; a comma ends every entry but the last.
    EXPECT_TRUE(text == "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}" ||
                text == "{\n  \"b\": \"2\",\n  \"a\": \"1\"\n}")
        << text;
}

TEST(OpenPrefsFile, CreatesTheFolderWithItsParentsAndStartsEmpty) {
    TempFolder temp;
    auto folder = temp.path() / "config" / "example.app";
    auto file = open_prefs_file(folder);
    ASSERT_TRUE(file.ok()) << file.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(file.value().path, folder / "prefs.json");
    EXPECT_TRUE(file.value().values.empty());
    // Opening writes nothing; the file appears only with the first set.
    EXPECT_FALSE(std::filesystem::exists(folder / "prefs.json"));
}

TEST(OpenPrefsFile, ReadsTheStoredMapAndLeavesTheFileAlone) {
    TempFolder temp;
    // The number value empties the map, yet opening must neither rewrite nor repair the file, and
    // the leftover prefs.tmp is not read.
    write_all(temp.path() / "prefs.json", "{\"a\":\"1\",\"b\":2}");
    write_all(temp.path() / "prefs.tmp", "{\"stale\":\"x\"}");
    auto file = open_prefs_file(temp.path());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value().values.empty());
    EXPECT_EQ(read_all(temp.path() / "prefs.json"), "{\"a\":\"1\",\"b\":2}");

    write_all(temp.path() / "prefs.json", "{\"a\":\"1\"}");
    EXPECT_EQ(open_prefs_file(temp.path()).value().values, (PrefsMap{{"a", "1"}}));
}

TEST(OpenPrefsFile, FailsWhenTheFolderCannotBeCreated) {
    TempFolder temp;
    write_all(temp.path() / "file", "x");
    // The folder cannot be made under a regular file, and the error message must name the path
    // that was tried.
    auto file = open_prefs_file(temp.path() / "file" / "app");
    ASSERT_FALSE(file.ok());
    EXPECT_NE(file.error().message.find("file/app"), std::string::npos) << file.error().message;
}

TEST(Prefs, GetAnswersFromMemoryOnly) {
    TempFolder temp;
    // The constructor takes the path and the map as they are; nothing touches the disk until set.
    Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}});
    EXPECT_EQ(prefs.get("a"), "1");
    EXPECT_EQ(prefs.get("b"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(prefs.path()));
}

TEST(Prefs, SetWritesTheWholeMapAndKeepsNoTemporaryFile) {
    TempFolder temp;
    Prefs prefs(temp.path() / "prefs.json", {});
    ASSERT_TRUE(prefs.set("zr_station", "2").ok());
    EXPECT_EQ(read_all(prefs.path()), "{\n  \"zr_station\": \"2\"\n}");
    // After the rename, only prefs.json and the lock file remain.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "prefs.tmp"));
    // The lock's file, open for writing while it is held, stays empty.
    EXPECT_EQ(std::filesystem::file_size(temp.path() / "prefs.lock"), 0u);

    // Line feed, quote and UTF-8 bytes pass through the escaping and come back unchanged from both
    // the file and memory.
    ASSERT_TRUE(prefs.set("zr_eq", "a\nb\"\xC3\xA4").ok());
    EXPECT_EQ(parse_prefs(read_all(prefs.path())),
              (PrefsMap{{"zr_station", "2"}, {"zr_eq", "a\nb\"\xC3\xA4"}}));
    EXPECT_EQ(prefs.get("zr_eq"), "a\nb\"\xC3\xA4");
}

TEST(Prefs, SetOfAnUnchangedValueRewritesTheFile) {
    TempFolder temp;
    Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}});
    write_all(prefs.path(), "changed behind our back");
    // The value is unchanged, yet set still writes, so a file changed by others is brought back to
    // the map in memory.
    ASSERT_TRUE(prefs.set("a", "1").ok());
    EXPECT_EQ(read_all(prefs.path()), "{\n  \"a\": \"1\"\n}");
}

TEST(Prefs, FailedRenameKeepsTheOldFileAndTheNewValueInMemory) {
    TempFolder temp;
    // prefs.json as a folder that is not empty cannot be replaced by a rename.
    std::filesystem::create_directories(temp.path() / "prefs.json" / "inside");
    Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}});

    auto status = prefs.set("b", "2");
    ASSERT_FALSE(status.ok());
    // The system's text for the refused rename, which becomes the set's error message.
    EXPECT_EQ(status.error().message, "Is a directory");
    EXPECT_EQ(prefs.get("b"), "2");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "prefs.json" / "inside"));
    // The full new map is left in prefs.tmp, while prefs.json, a folder here, is untouched.
    EXPECT_EQ(parse_prefs(read_all(temp.path() / "prefs.tmp")), (PrefsMap{{"a", "1"}, {"b", "2"}}));

    // Once the file can be replaced again, the next set brings every value to it.
    std::filesystem::remove_all(temp.path() / "prefs.json");
    // set always writes the whole map, so b from the failed save reaches the file together with c.
    ASSERT_TRUE(prefs.set("c", "3").ok());
    EXPECT_EQ(parse_prefs(read_all(prefs.path())), (PrefsMap{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

// A prefs.tmp planted before the write: the write never goes through it to another file.
struct PlantedCase {
    const char* name;
    // Makes at tmp a link that leads to outside or to a missing file beside it.
    void (*plant)(const std::filesystem::path& tmp, const std::filesystem::path& outside);
};
void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedTemporaryFile : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedTemporaryFile, IsReplacedAndWhatItLeadsToStaysUntouched) {
    TempFolder temp;
    auto outside = temp.path() / "outside";
    write_all(outside, "not the preferences");
    auto tmp = temp.path() / "prefs.tmp";
    GetParam().plant(tmp, outside);
    Prefs prefs(temp.path() / "prefs.json", {});

    auto status = prefs.set("a", "1");
    ASSERT_TRUE(status.ok()) << status.error().message;
    // Each check rules out a write through the link. outside keeps its text, and nothing appears
    // where the dangling link points. prefs.json is a plain file, not the link renamed, and
    // prefs.tmp is gone. A link count of 1 shows the planted hard link was removed rather than
    // written through.
    EXPECT_EQ(read_all(outside), "not the preferences");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
    EXPECT_FALSE(std::filesystem::is_symlink(prefs.path()));
    EXPECT_EQ(read_all(prefs.path()), "{\n  \"a\": \"1\"\n}");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
    EXPECT_EQ(std::filesystem::hard_link_count(outside), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, PlantedTemporaryFile,
    testing::Values(PlantedCase{"symbolic_link_to_a_file",
                                [](const auto& tmp, const auto& outside) {
                                    std::filesystem::create_symlink(outside, tmp);
                                }},
                    PlantedCase{"hard_link_to_a_file",
                                [](const auto& tmp, const auto& outside) {
                                    std::filesystem::create_hard_link(outside, tmp);
                                }},
                    PlantedCase{"dangling_symbolic_link",
                                [](const auto& tmp, const auto& outside) {
                                    std::filesystem::create_symlink(
                                        outside.parent_path() / "missing", tmp);
                                }}),
    [](const auto& test) { return std::string(test.param.name); });

// prefs.tmp as a folder cannot be opened for writing, prefs.lock as a folder not as the lock.
TEST(Prefs, AFolderWhereTheSaveNeedsAFileFailsItAndKeepsTheOldFile) {
    // Each blocked name gets a fresh folder. The save fails with the system's text for a
    // directory, memory still takes the new value, and prefs.json keeps its old bytes.
    for (const char* blocked : {"prefs.tmp", "prefs.lock"}) {
        TempFolder temp;
        write_all(temp.path() / "prefs.json", "{\n  \"a\": \"1\"\n}");
        std::filesystem::create_directories(temp.path() / blocked);
        Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}});

        auto status = prefs.set("a", "2");
        ASSERT_FALSE(status.ok()) << blocked;
        EXPECT_EQ(status.error().message, "Is a directory") << blocked;
        EXPECT_EQ(prefs.get("a"), "2");
        EXPECT_EQ(read_all(temp.path() / "prefs.json"), "{\n  \"a\": \"1\"\n}") << blocked;
        // No regular prefs.tmp was made in either case.
        EXPECT_FALSE(std::filesystem::is_regular_file(temp.path() / "prefs.tmp")) << blocked;
    }
}

// The exact message of a save that gave up because the lock stayed held; several tests compare
// against it.
constexpr std::string_view busy_text =
    "cannot save the preferences: another program is saving them and holds prefs.lock";

// Time that passes only while a save waits for the lock: each wait takes what it was asked for
// and `overrun` more, as a wait under load does. The first `closes` waits see the lock file
// closed, as when one holder lets go and the next takes the lock.
class FakeTime {
  public:
    FakeTime(std::filesystem::path lock, std::chrono::milliseconds overrun = {},
             std::size_t closes = 0)
        : lock_(std::move(lock)), overrun_(overrun), closes_(closes) {}

    // The system's calls for the lock on this time, with `try_lock` in place of the flock.
    LockTries tries(std::function<int(int fd)> try_lock) {
        // wait adds at_most plus the overrun to the time passed and answers true for its first
        // `closes` calls, the waits that see the lock file closed. now counts from a zero
        // steady_clock epoch, so time moves only inside waits.
        return LockTries{
            .try_lock = std::move(try_lock),
            .wait =
                [this](const std::filesystem::path& lock, std::chrono::milliseconds at_most) {
                    // The save must wait on prefs.lock itself.
                    EXPECT_EQ(lock, lock_);
                    passed_ += at_most + overrun_;
                    return waits_++ < closes_;
                },
            .now = [this] { return std::chrono::steady_clock::time_point{} + passed_; }};
    }

    std::chrono::milliseconds passed() const { return passed_; }

  private:
    std::filesystem::path lock_;
    std::chrono::milliseconds overrun_;
    std::size_t closes_;
    std::size_t waits_ = 0;
    std::chrono::milliseconds passed_{0};
};

// True for a descriptor opened write-only or read-write; false also when fcntl fails.
bool is_open_for_writing(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// What the lock's tries answer, in turn; the last answer repeats.
struct LockCase {
    const char* name;
    std::vector<int> answers;
    // The error of the save; empty when it saves.
    std::string error{};
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds overrun{0};
    // How many of the first waits see the lock file closed.
    std::size_t closes = 0;
    // As an NFS client, which takes the lock as a POSIX one: EBADF unless open for writing.
    bool needs_writing = false;
};
void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class LockAnswers : public testing::TestWithParam<LockCase> {};

// The bound is measured on now(), not by counting tries, as the overrun case shows: waits that
// each take an extra interval still end at exactly lock_wait_bound.
TEST_P(LockAnswers, DecideWhetherTheSaveWaitsWritesOrFails) {
    TempFolder temp;
    const std::string old_text = "{\n  \"a\": \"1\"\n}";
    write_all(temp.path() / "prefs.json", old_text);
    std::size_t tries = 0;
    FakeTime time(temp.path() / "prefs.lock", GetParam().overrun, GetParam().closes);
    // This try_lock answers EBADF for a descriptor not open for writing when the case asks for
    // that. Otherwise it gives the case's answers in turn, and the std::min index repeats the last
    // answer once the list runs out.
    Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}}, time.tries([&](int fd) {
        EXPECT_GE(fd, 0);
        if (GetParam().needs_writing && !is_open_for_writing(fd)) {
            return EBADF;
        }
        const auto& answers = GetParam().answers;
        return answers[std::min(tries++, answers.size() - 1)];
    }));

    auto status = prefs.set("a", "2");
    // The fake time passed is the sum of every wait, so this also checks how long the save waited.
    EXPECT_EQ(time.passed(), GetParam().waited);
    // Memory takes the new value whether or not the save succeeds.
    EXPECT_EQ(prefs.get("a"), "2");
    if (GetParam().error.empty()) {
        ASSERT_TRUE(status.ok()) << status.error().message;
        EXPECT_EQ(read_all(prefs.path()), "{\n  \"a\": \"2\"\n}");
    } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message, GetParam().error);
        EXPECT_EQ(read_all(prefs.path()), old_text);
        // A save that fails on the lock leaves no prefs.tmp behind.
        EXPECT_FALSE(std::filesystem::exists(temp.path() / "prefs.tmp"));
    }
}

// EINTR is tried again without a wait. ENOLCK, ENOTSUP and EOPNOTSUPP let the save go on without
// the lock, even after a wait, while EACCES and EBADF fail it with the system's text. EWOULDBLOCK
// waits lock_try_interval and tries again up to lock_wait_bound, so two busy answers cost 2 *
// lock_try_interval.
INSTANTIATE_TEST_SUITE_P(
    Tries, LockAnswers,
    testing::Values(
        LockCase{"taken", {0}, ""},
        LockCase{
            "taken_on_the_third_try", {EWOULDBLOCK, EWOULDBLOCK, 0}, "", 2 * lock_try_interval},
        LockCase{"interrupted_then_taken", {EINTR, EINTR, 0}, ""},
        LockCase{"held_past_the_bound", {EWOULDBLOCK}, std::string(busy_text), lock_wait_bound},
        LockCase{"taken_on_the_last_try_before_the_bound",
                 [] {
                     // bound/interval busy answers use up exactly the bound in waits, and the try
                     // that follows still counts: it takes the lock.
                     std::vector<int> answers(lock_wait_bound / lock_try_interval, EWOULDBLOCK);
                     answers.push_back(0);
                     return answers;
                 }(),
                 "", lock_wait_bound},
        LockCase{"no_lock_service", {ENOLCK}, ""}, LockCase{"not_supported", {ENOTSUP}, ""},
        LockCase{"operation_not_supported", {EOPNOTSUPP}, ""},
        LockCase{"busy_then_no_lock_service", {EWOULDBLOCK, ENOLCK}, "", lock_try_interval},
        LockCase{"permission_denied", {EACCES}, "Permission denied"},
        LockCase{"bad_descriptor_after_a_wait",
                 {EWOULDBLOCK, EBADF},
                 "Bad file descriptor",
                 lock_try_interval},
        LockCase{.name = "held_past_the_bound_by_waits_that_overrun",
                 .answers = {EWOULDBLOCK},
                 .error = std::string(busy_text),
                 .waited = lock_wait_bound,
                 .overrun = lock_try_interval},
        LockCase{.name = "passed_from_holder_to_holder_past_the_bound",
                 .answers =
                     [] {
                         // Every wait here sees the file closed, so the save goes on for three
                         // bounds and then takes the lock. In the next case, the last of 100 such
                         // waits is followed by one full bound before the save gives up. So a wait
                         // that sees the file closed starts the bound again.
                         std::vector<int> answers(3 * lock_wait_bound / lock_try_interval,
                                                  EWOULDBLOCK);
                         answers.push_back(0);
                         return answers;
                     }(),
                 .waited = 3 * lock_wait_bound,
                 .closes = 3 * lock_wait_bound / lock_try_interval},
        LockCase{.name = "held_past_the_bound_by_the_last_of_several_holders",
                 .answers = {EWOULDBLOCK},
                 .error = std::string(busy_text),
                 .waited = 100 * lock_try_interval + lock_wait_bound,
                 .closes = 100},
        LockCase{.name = "nfs_lock_on_a_descriptor_open_for_writing",
                 .answers = {0},
                 .needs_writing = true}),
    [](const auto& test) { return std::string(test.param.name); });

// A process of its own that takes the lock on a file and stops there, as a program stopped in
// the middle of a save; it ends, letting go of the lock, on release() or with the object.
class StoppedLockHolder {
  public:
    // The child creates the lock file if needed, takes an exclusive flock, reports 'y' or 'n'
    // through the pipe and stops itself with SIGSTOP, so the lock stays held until the child is
    // killed. The parent closes its write end first, so the read sees end of file and held() is
    // false if the child dies without writing.
    explicit StoppedLockHolder(const std::filesystem::path& lock) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
            char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            static_cast<void>(::write(ready[1], &held, 1));
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 'n';
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~StoppedLockHolder() { release(); }
    // Copying is deleted so two objects cannot kill and reap the same child.
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    bool held() const { return held_; }

    // SIGKILL also ends a stopped process, and its descriptor closes with the flock. waitpid reaps
    // the child. Setting pid_ to 0 makes a later call, such as the destructor's, do nothing, and a
    // failed fork's -1 is skipped too.
    void release() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

  private:
    pid_t pid_ = 0;
    bool held_ = false;
};

TEST(Prefs, AnotherProgramHoldingTheLockFailsTheSaveUntilItLetsGo) {
    TempFolder temp;
    const std::string old_text = "{\n  \"a\": \"1\"\n}";
    write_all(temp.path() / "prefs.json", old_text);
    // A short wait, so that the test does not sit out the real bound.
    Prefs prefs(temp.path() / "prefs.json", {{"a", "1"}},
                LockTries{.bound = std::chrono::milliseconds(50)});
    StoppedLockHolder holder(temp.path() / "prefs.lock");
    ASSERT_TRUE(holder.held());

    // The holder never lets go, so the set fails after the 50 ms bound with the busy text, keeps
    // the old file and keeps the new value in memory.
    auto status = prefs.set("a", "2");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, busy_text);
    EXPECT_EQ(read_all(prefs.path()), old_text);
    EXPECT_EQ(prefs.get("a"), "2");

    holder.release();
    // The lock is free now, and this save writes a=2 from the failed one together with b.
    status = prefs.set("b", "3");
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(parse_prefs(read_all(prefs.path())), (PrefsMap{{"a", "2"}, {"b", "3"}}));
}

// Saves {"a": "1"} in `folder` from a process of its own, as this user or, for root, whom no
// file's mode refuses, as nobody with `folder` handed over to nobody. Answers "saved" or the
// save's error.
std::string save_as_unprivileged(const std::filesystem::path& folder) {
    int answer[2];
    if (::pipe(answer) != 0) {
        throw std::runtime_error("no pipe");
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(answer[0]);
        std::string text = "cannot run as nobody";
        // As root, the folder goes to nobody, and the process drops its group before its user,
        // since after setuid it could no longer change its group. If any step fails, the text
        // stays "cannot run as nobody" and no save is tried.
        const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (::geteuid() != 0 ||
            (nobody != nullptr && ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0 &&
             ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)) {
            Prefs prefs(folder / "prefs.json", {},
                        LockTries{.bound = std::chrono::milliseconds(50)});
            auto status = prefs.set("a", "1");
            text = status.ok() ? "saved" : status.error().message;
        }
        // _exit runs none of the parent's exit handlers or gtest teardown in the child.
        static_cast<void>(::write(answer[1], text.data(), text.size()));
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char part[256];
    // Reads until end of file, which comes when the child exits; without the parent's close of its
    // own write end, the read would never see it.
    for (ssize_t got; (got = ::read(answer[0], part, sizeof part)) > 0;) {
        text.append(part, static_cast<std::size_t>(got));
    }
    ::close(answer[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

namespace fs = std::filesystem;
constexpr fs::perms read_only_file =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Read for all and write for none; the folder adds search rights, so files in it can be opened but
// none created.
constexpr fs::perms read_only_folder =
    read_only_file | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// A lock file that this user may read but not write, as a run under sudo leaves one behind:
// the save takes the lock through it as before.
TEST(Prefs, ALockFileThisUserMayNotWriteStillGuardsTheSave) {
    TempFolder temp;
    const fs::path lock = temp.path() / "prefs.lock";
    write_all(lock, "");
    // The empty lock file exists before it is made read-only, so the unprivileged save must use a
    // lock it may not write.
    fs::permissions(lock, read_only_file);
    EXPECT_EQ(save_as_unprivileged(temp.path()), "saved");
    EXPECT_EQ(parse_prefs(read_all(temp.path() / "prefs.json")), (PrefsMap{{"a", "1"}}));
}

// A folder where this user may not make the lock file: the save says what the system refused.
TEST(Prefs, AFolderThisUserMayNotWriteFailsTheSaveWithPermissionDenied) {
    TempFolder temp;
    // Without write rights on the folder, neither prefs.lock nor prefs.tmp can be made; the save
    // reports the system's text and the folder stays empty.
    fs::permissions(temp.path(), read_only_folder);
    EXPECT_EQ(save_as_unprivileged(temp.path()), "Permission denied");
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A drag on the equalizer saves on every move: while another program holds the lock, only the
// first of those saves waits for it.
TEST(Prefs, SavesAfterOneGaveUpOnAHeldLockGiveUpAtOnceUntilItIsFree) {
    TempFolder temp;
    // With closes left at 0, no wait sees the file closed, so a held lock costs one full bound.
    FakeTime time(temp.path() / "prefs.lock");
    bool held = true;
    std::size_t tries = 0;
    Prefs prefs(temp.path() / "prefs.json", {}, time.tries([&](int) {
        ++tries;
        return held ? EWOULDBLOCK : 0;
    }));
    const std::vector<std::pair<std::string, std::string>> burst = {
        {"zr_eq", "1"}, {"zr_eq", "2"}, {"zr_volume", "5"}, {"zr_eq", "3"}};
    for (const auto& [key, value] : burst) {
        auto status = prefs.set(key, value);
        ASSERT_FALSE(status.ok()) << key << "=" << value;
        EXPECT_EQ(status.error().message, busy_text);
    }
    // Only the first save waited: one bound of time, and bound/interval + 1 tries for it, plus one
    // try for each of the other three. That makes bound/interval + 4 in all, where 4 is
    // burst.size().
    EXPECT_EQ(time.passed(), lock_wait_bound);
    EXPECT_EQ(tries, lock_wait_bound / lock_try_interval + burst.size());
    EXPECT_FALSE(std::filesystem::exists(prefs.path()));

    held = false;
    // With the lock free, the next save writes the whole map, keeping the burst's last zr_eq
    // value.
    ASSERT_TRUE(prefs.set("zr_station", "2").ok());
    EXPECT_EQ(parse_prefs(read_all(prefs.path())),
              (PrefsMap{{"zr_eq", "3"}, {"zr_volume", "5"}, {"zr_station", "2"}}));

    // Once taken, the lock is waited for again.
    held = true;
    // After a save that took the lock, a held lock is again waited for a full bound, bringing the
    // time to two bounds.
    EXPECT_FALSE(prefs.set("zr_eq", "4").ok());
    EXPECT_EQ(time.passed(), 2 * lock_wait_bound);
}

// Saves `saves` times from a process of its own, each time the map {key: the save's number};
// answers the process id. The process exits with 0 when every save succeeded.
pid_t start_saving(const std::filesystem::path& path, const std::string& key, int saves) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Each child starts from an empty map, so every file it writes holds its one key.
        Prefs prefs(path, {});
        bool all_saved = true;
        for (int i = 0; i < saves; ++i) {
            // set is called before the &&, so every save runs even after one has failed.
            all_saved = prefs.set(key, std::to_string(i)).ok() && all_saved;
        }
        ::_exit(all_saved ? 0 : 1);
    }
    return pid;
}

// Whether `text` is one of the maps start_saving writes.
bool is_a_saved_map(const std::string& text, const std::vector<std::string>& keys, int saves) {
    PrefsMap map = parse_prefs(text);
    if (map.size() != 1 || std::find(keys.begin(), keys.end(), map.begin()->first) == keys.end()) {
        return false;
    }
    const std::string& number = map.begin()->second;
    // Only digits reach stoi, and valid values run from 0 to saves-1.
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(number) < saves;
}

TEST(Prefs, TwoProcessesSavingAtOnceAlwaysLeaveOneWholeMap) {
    TempFolder temp;
    auto path = temp.path() / "prefs.json";
    const std::vector<std::string> keys = {"first", "second"};
    constexpr int saves = 100;
    std::vector<pid_t> writers;
    for (const auto& key : keys) {
        writers.push_back(start_saving(path, key, saves));
        // A failed fork returns -1 and stops the test here.
        ASSERT_GT(writers.back(), 0);
    }
    int reads = 0;
    int torn = 0;
    std::string last_torn;
    std::vector<int> statuses;
    // Reads again and again while the writers run, to catch any moment the file is partly written;
    // the loop ends once both writers are reaped.
    while (statuses.size() < writers.size()) {
        std::ifstream in(path, std::ios::binary);
        // Before the first save the file may not exist yet, and such a read is not counted.
        if (in) {
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ++reads;
            if (!is_a_saved_map(text, keys, saves)) {
                ++torn;
                last_torn = text;
            }
        }
        for (pid_t& writer : writers) {
            int status = 0;
            // WNOHANG lets the reads go on while writers run; a reaped writer is set to 0 so it is
            // not waited for again.
            if (writer > 0 && ::waitpid(writer, &status, WNOHANG) == writer) {
                statuses.push_back(status);
                writer = 0;
            }
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the last: \"" << last_torn << "\"";
    for (int status : statuses) {
        // Exit status 0 means every one of that child's 100 saves succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_TRUE(is_a_saved_map(read_all(path), keys, saves)) << read_all(path);
}

}  // namespace
}  // namespace zr::bridge
