/*
 * Tests the GTK backend's helpers that need no display. Each test drives one helper through a
 * table of inputs or a short run of calls and compares the results with fixed answers. Most of the
 * helpers are pure functions over strings: origin and navigation checks, splitting and handing
 * over command lines, choosing display backends, ordering page scripts, data folders and renderer
 * names. The large-reply store is the one piece with state. Its tests park texts, take them back
 * once, and iterate the default GLib main context so that its expiry timers can fire, because
 * nothing else drives that context in this binary.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/compat.h"
#include "shell/gtk/display_backend.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/invoke_channel.h"
#include "shell/gtk/large_replies.h"
#include "shell/gtk/page_scripts.h"
#include "shell/gtk/start_arguments.h"
#include "shell/gtk/uri.h"
#include "shell/gtk/web_environment.h"
#include "shell/gtk/web_view_factory.h"
#include "shell/invoke_message.h"

namespace gtk = platform::shell::gtk;
using platform::shell::Json;

// Only an exact match of scheme and host counts as local, compared without regard to case as the
// upper-case row shows. A port, user info, a longer host, another scheme or a blob URL wrapping
// the origin all fail, as do empty and unparsable strings.
TEST(LocalOrigin, OnlyTheSchemeAndHostOfTheLocalOriginCount) {
    struct Case {
        const char* uri;
        bool local;
    };
    for (const Case& c : std::vector<Case>{
             {"zentrova://app.localhost/index.html", true},
             {"zentrova://app.localhost/", true},
             {"zentrova://app.localhost", true},
             {"ZENTROVA://APP.LOCALHOST/mini.html?x=1#y", true},
             {"zentrova://app.localhost:8080/index.html", false},
             {"zentrova://user@app.localhost/index.html", false},
             {"zentrova://other.localhost/index.html", false},
             {"zentrova://app.localhost.example/index.html", false},
             {"http://app.localhost/index.html", false},
             {"blob:zentrova://app.localhost/1234", false},
             {"about:blank", false},
             {"", false},
             {"not a uri", false},
         }) {
        EXPECT_EQ(gtk::is_local_origin(c.uri), c.local) << c.uri;
    }
}

// There are three verdicts. The local origin stays in the view, and http or https addresses with a
// host open in the browser whatever the case of the scheme. Everything else is dropped, including
// https without a host, a foreign host on the app's own scheme, and schemes such as mailto,
// javascript, file, data, about and ftp.
TEST(Navigation, WebAddressesGoToTheBrowserAndTheRestIsDropped) {
    using V = gtk::NavigationVerdict;
    struct Case {
        const char* uri;
        V verdict;
    };
    for (const Case& c : std::vector<Case>{
             {"zentrova://app.localhost/mini.html", V::stay},
             {"https://www.example.org/impressum", V::open_browser},
             {"HTTP://127.0.0.1:8080/x", V::open_browser},
             {"https:///no-host", V::drop},
             {"mailto:someone@example.org", V::drop},
             {"javascript:alert(1)", V::drop},
             {"file:///etc/passwd", V::drop},
             {"data:text/html,hi", V::drop},
             {"about:blank", V::drop},
             {"zentrova://elsewhere/index.html", V::drop},
             {"ftp://example.org/", V::drop},
         }) {
        EXPECT_EQ(gtk::classify_navigation(c.uri), c.verdict) << c.uri;
    }
}

// The limit is inclusive. A reply of exactly largest_inline_reply bytes comes back unchanged, and
// one byte more is parked. In that case the page gets a one-key object whose fetch field names the
// parked reply's path.
TEST(LargeReplies, AnAnswerAboveTheLimitIsParkedAndServedOnce) {
    gtk::LargeReplies replies;
    std::string small(gtk::largest_inline_reply, 'a');
    EXPECT_EQ(gtk::reply_for_page(replies, small), small);

    std::string large(gtk::largest_inline_reply + 1, 'b');
    Json pointer = Json::parse(gtk::reply_for_page(replies, large));
    ASSERT_TRUE(pointer.is_object() && pointer.size() == 1 && pointer["fetch"].is_string());
    std::string path = pointer["fetch"];
    EXPECT_TRUE(gtk::LargeReplies::is_reply_path(path));
    // The path is the fixed reply prefix plus exactly 32 further characters. Taking that path with
    // one extra character appended must miss and must leave the entry parked.
    EXPECT_EQ(path.size(), gtk::large_reply_path.size() + 32) << path;
    EXPECT_EQ(replies.take(path + "x"), std::nullopt);
    EXPECT_EQ(replies.take(path), large);
    // take removes the entry, so a second take of the same path finds nothing.
    EXPECT_EQ(replies.take(path), std::nullopt) << "served once";

    // Parking the same text again yields a different path, so a path does not follow from the
    // content alone.
    EXPECT_NE(Json::parse(gtk::reply_for_page(replies, large))["fetch"], path);
}

// Lifetime for the expiry tests, short enough to keep them fast; the default wait of
// run_main_context_until is 40 times this, two seconds.
constexpr auto short_lifetime = std::chrono::milliseconds(50);

// Runs the default main context, where the timers of the replies fire, until `done` holds or
// `limit` has passed; answers whether it holds.
template <class Done>
bool run_main_context_until(Done done, std::chrono::milliseconds limit = short_lifetime * 40) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // When an iteration dispatches nothing, the loop sleeps a millisecond instead of spinning
        // on a context whose timers are not yet due.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // done() is asked once more here, so a state reached right at the deadline still counts as
    // success.
    return done();
}

// After the lifetime starts, no park or take happens that could trigger a cleanup. So the drop
// must come from a timer on the default main context.
TEST(LargeReplies, ATextNobodyReadsIsDroppedAfterItsLifetimeWithoutAnotherPark) {
    auto start = gtk::LargeReplies::Clock::now();
    gtk::LargeReplies replies(short_lifetime);
    ASSERT_TRUE(replies.park(std::string(1000, 'a')).ok());
    // On success, park returns the path under which the text can be taken.
    std::string taken = replies.park("taken").value();
    {
        // Its timer goes with it and never fires into what is gone.
        gtk::LargeReplies gone(short_lifetime / 2);
        ASSERT_TRUE(gone.park("x").ok());
    }
    // parked_bytes sums the lengths of the parked texts: 1000 plus 5 for "taken". The destroyed
    // store's "x" is not counted here.
    EXPECT_EQ(replies.parked_bytes(), 1005U);
    EXPECT_EQ(replies.take(taken), "taken");
    // A take frees its bytes at once: 1005 - 5 = 1000.
    EXPECT_EQ(replies.parked_bytes(), 1000U);

    EXPECT_TRUE(run_main_context_until([&] { return replies.parked_bytes() == 0; }));
    // The drop must not come early: at least the lifetime has passed since before the first park.
    EXPECT_GE(gtk::LargeReplies::Clock::now() - start, short_lifetime);
}

// park is called from four other threads, while the expiry timers fire only when the default main
// context is iterated, here on the test thread after the workers have joined.
TEST(LargeReplies, TextsParkedFromWorkersAreDroppedOnTheMainContext) {
    gtk::LargeReplies replies(short_lifetime);
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&replies] {
            for (int i = 0; i < 10; ++i) {
                EXPECT_TRUE(replies.park(std::string(100, 'w')).ok());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Nothing runs the default main context meanwhile, so no timer has fired yet.
    EXPECT_EQ(replies.parked_bytes(), 4000U);
    EXPECT_TRUE(run_main_context_until([&] { return replies.parked_bytes() == 0; }));
}

// The second constructor argument bounds parked_bytes. A text is refused when the parked bytes
// plus its length would exceed the bound. With 1000: 600 fits, 401 more fails (1001), 400 fits
// (exactly 1000), and then even a single byte fails.
TEST(LargeReplies, TheBoundRefusesWhatDoesNotFitUntilTakeOrExpiryMakesRoom) {
    gtk::LargeReplies replies(short_lifetime, 1000);
    auto too_large = replies.park(std::string(1001, 'x'));
    ASSERT_FALSE(too_large.ok());
    // The refusal carries no_room_for_reply as its message, the same text reply_for_page hands to
    // the page below.
    EXPECT_EQ(too_large.error().message, gtk::no_room_for_reply);

    auto first = replies.park(std::string(600, 'a'));
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(replies.park(std::string(401, 'b')).ok());
    ASSERT_TRUE(replies.park(std::string(400, 'c')).ok()) << "the bound itself fits";
    EXPECT_FALSE(replies.park("d").ok());
    EXPECT_EQ(replies.parked_bytes(), 1000U);

    // Taking the 600 bytes leaves 400 parked, so another 600 fits and the store is full again.
    EXPECT_EQ(replies.take(first.value()), std::string(600, 'a'));
    EXPECT_TRUE(replies.park(std::string(600, 'e')).ok()) << "room a take freed";
    EXPECT_FALSE(replies.park("f").ok());

    // Once both remaining timers have fired, the whole bound is free again.
    ASSERT_TRUE(run_main_context_until([&] { return replies.parked_bytes() == 0; }));
    EXPECT_TRUE(replies.park(std::string(1000, 'g')).ok()) << "room the timers freed";
}

// The bound equals the inline limit. The encoded reply wraps a JSON string of that many
// characters, plus quotes and envelope, so it is too long to send inline and too long to park.
// reply_for_page then answers with an ok:false object carrying the reason instead of a fetch
// pointer, and parks nothing.
TEST(LargeReplies, AnAnswerWithoutRoomRejectsTheInvokeWithTheReason) {
    gtk::LargeReplies replies(gtk::LargeReplies::unclaimed_lifetime, gtk::largest_inline_reply);
    std::string answer = platform::shell::encode_reply(
        true, Json(std::string(gtk::largest_inline_reply, 'a')).dump());
    EXPECT_EQ(Json::parse(gtk::reply_for_page(replies, answer)),
              (Json{{"ok", false}, {"error", gtk::no_room_for_reply}}));
    EXPECT_EQ(replies.parked_bytes(), 0U);
}

// bridge_script writes the key as a quoted string where the placeholder was, and no placeholder
// may be left behind.
TEST(PageScripts, TheKeyGoesIntoTheBridgeAndTheOrderIsFixed) {
    std::string key(32, 'a');
    std::string bridge = gtk::bridge_script(key);
    EXPECT_NE(bridge.find("\"" + key + "\""), std::string::npos);
    EXPECT_EQ(bridge.find("@SHELL_INVOKE_KEY@"), std::string::npos);

    // Without an extra script there are four entries: the bridge first, then the process and
    // updater scripts, then one identified here only by a literal it contains. An extra script is
    // appended as a fifth and last entry.
    auto without = gtk::page_scripts(key, std::nullopt);
    ASSERT_EQ(without.size(), 4U);
    EXPECT_EQ(without[0], bridge);
    EXPECT_NE(without[1].find("shell.process ="), std::string::npos);
    EXPECT_NE(without[2].find("shell.updater ="), std::string::npos);
    EXPECT_NE(without[3].find("146351"), std::string::npos);
    auto with = gtk::page_scripts(key, std::string("window.shim = 1;"));
    ASSERT_EQ(with.size(), 5U);
    EXPECT_EQ(with.back(), "window.shim = 1;");
}

// The cmdline file ends each argument with a NUL. So two NULs in a row give an empty argument, a
// trailing NUL adds nothing, and text without a terminator still counts as one argument.
TEST(StartArguments, TheCmdlineFileIsSplitAtEveryNul) {
    using List = std::vector<std::string>;
    // The length 16 keeps the embedded NULs but stops before the final one, so the last argument,
    // "b c", has no terminator.
    EXPECT_EQ(gtk::split_command_line(std::string("/bin/zr\0--a\0\0b c\0", 16)),
              (List{"/bin/zr", "--a", "", "b c"}));
    EXPECT_EQ(gtk::split_command_line(""), List{});
    EXPECT_EQ(gtk::split_command_line("no-terminator"), List{"no-terminator"});
    // read_command_line reads this process's own command line, whose first entry names the test
    // binary.
    List own = gtk::read_command_line();
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own.front().find("shell_gtk_helpers_test"), std::string::npos);
}

// hand_over_arguments keeps the program path and rewrites each later argument so that none begins
// with '-'. handed_over_arguments reverses this and drops the program path, giving back exactly
// the original arguments, including empty ones, a lone "-" and "--".
TEST(StartArguments, ASecondStartHandsOverNoArgumentThatLooksLikeAnOption) {
    using List = std::vector<std::string>;
    const std::vector<List> table = {
        {"/bin/zr"},
        {"/bin/zr", "--gapplication-service"},
        {"/bin/zr", "--gapplication-replace", "--help", "-h"},
        {"/bin/zr", "--foo", "bar", "--", "-", ""},
        {"/bin/zr", "arg:as it came", "two words"},
    };
    for (const List& command_line : table) {
        List sent = gtk::hand_over_arguments(command_line);
        ASSERT_EQ(sent.size(), command_line.size());
        EXPECT_EQ(sent.front(), "/bin/zr");
        for (std::size_t i = 1; i < sent.size(); ++i) {
            // front() is read on every handed-over argument, including the one made from "", so
            // each of them must come out non-empty.
            EXPECT_NE(sent[i].front(), '-') << sent[i];
        }
        EXPECT_EQ(gtk::handed_over_arguments(sent),
                  List(command_line.begin() + 1, command_line.end()));
    }
    // A start whose command line could not be read goes by the program's name.
    EXPECT_EQ(gtk::hand_over_arguments(gtk::command_line_or({}, "zentrova-radio")),
              List{"zentrova-radio"});
    // command_line_or falls back to a one-entry list of the given name only when the read command
    // line is empty.
    EXPECT_EQ(gtk::command_line_or({"/bin/zr", "x"}, "zentrova-radio"), (List{"/bin/zr", "x"}));
    // What a start that does not mark its arguments sends is taken as it is.
    EXPECT_EQ(gtk::handed_over_arguments({"/bin/zr", "plain", "--x"}), (List{"plain", "--x"}));
}

// The expected answer is "x11,*" only when DISPLAY is set and non-empty and GDK_BACKEND is unset.
// A GDK_BACKEND chosen by the user, of either value, or no usable DISPLAY yields nullopt.
TEST(DisplayBackend, X11WheneverTheSessionOffersAnXServerAndTheUserChoseNone) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        const char* session;
        Environment environment;
        std::optional<std::string> backends;
    };
    for (const Case& c : std::vector<Case>{
             {"Wayland with XWayland",
              {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
              "x11,*"},
             {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-1"}}, std::nullopt},
             {"Wayland, DISPLAY empty",
              {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ""}},
              std::nullopt},
             {"X11 only", {{"DISPLAY", ":0"}}, "x11,*"},
             {"the user's Wayland",
              {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}},
              std::nullopt},
             {"the user's X11", {{"GDK_BACKEND", "x11"}, {"DISPLAY", ":1"}}, std::nullopt},
             {"neither", {}, std::nullopt},
         }) {
        // Reads the case's own map, so no real environment variable is touched. A missing name
        // gives nullopt and a present empty one gives "", which the empty-DISPLAY case relies on.
        auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
            auto found = c.environment.find(std::string(name));
            if (found == c.environment.end()) {
                return std::nullopt;
            }
            return found->second;
        };
        EXPECT_EQ(gtk::allowed_gdk_backends(lookup), c.backends) << c.session;
    }
}

// process_environment tells a variable set to the empty string, which gives "", from an unset one,
// which gives nullopt.
TEST(DisplayBackend, TheProcessEnvironmentTellsSetFromUnset) {
    setenv("ZR_DISPLAY_BACKEND_TEST", "", 1);
    EXPECT_EQ(gtk::process_environment("ZR_DISPLAY_BACKEND_TEST"), std::string());
    unsetenv("ZR_DISPLAY_BACKEND_TEST");
    EXPECT_EQ(gtk::process_environment("ZR_DISPLAY_BACKEND_TEST"), std::nullopt);
}

// The application identifier is appended as a folder under each of the XDG data and cache bases
// set just before.
TEST(PageData, LivesUnderTheXdgDataAndCacheFoldersOfTheApplication) {
    setenv("XDG_DATA_HOME", "/tmp/zr-data", 1);
    setenv("XDG_CACHE_HOME", "/tmp/zr-cache", 1);
    // GLib reads the variables at its first call, which is this one (ctest runs each case alone).
    gtk::DataFolders folders = gtk::data_folders_for("example.zentrova.radio.desktop");
    EXPECT_EQ(folders.data, "/tmp/zr-data/example.zentrova.radio.desktop");
    EXPECT_EQ(folders.cache, "/tmp/zr-cache/example.zentrova.radio.desktop");
}

// A leading slash in the page path is not doubled after the origin.
TEST(LocalAddress, PagesAreAddressedAtTheLocalOrigin) {
    EXPECT_EQ(gtk::local_address("index.html"), "zentrova://app.localhost/index.html");
    EXPECT_EQ(gtk::local_address("/mini.html"), "zentrova://app.localhost/mini.html");
}

// Software rasterisers are recognised by their renderer strings. A hardware string that mentions
// LLVM, a virtual GPU naming a real one, and an empty string are not software.
TEST(GlRenderer, SoftwareRasterisersAreToldFromGpus) {
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case& c : std::vector<Case>{
             {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             {"softpipe", true},
             {"Software Rasterizer", true},
             {"Mesa DRI swrast", true},
             {"Google SwiftShader", true},
             {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
             {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
             {"virgl (Intel(R) Iris(R) Xe Graphics (TGL GT2))", false},
             {"SVGA3D; build: RELEASE;  LLVM;", false},
             {"", false},
         }) {
        EXPECT_EQ(gtk::is_software_renderer(c.renderer), c.software) << c.renderer;
    }
}
