/*
 * Tests the shell's application core through a test backend: managed state looked up by type, weak
 * handles, guarded values, command invocation and its permission checks, events sent to pages and
 * native listeners, window labels, build and run failures, invoke keys, and which termination
 * signals end the program. Most tests build an app with build_test_app and drive it through
 * app.backend, which records the scripts each window received, a log of facility calls and an exit
 * code. Fatal misuse is checked with death tests that expect exit code 101 and a message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <regex>

#include "shell/app.h"
#include "shell/guarded.h"
#include "shell/process_end.h"
#include "shell/testing/testing_backend.h"

namespace shell = platform::shell;
using shell::testing::build_test_app;
using shell::testing::TestApp;

namespace {

struct Counter {
    int value = 0;
};

// Lets "echo" run in any window from the local origin and lets windows main and mini use the three
// event commands; nothing else is granted, as the Permissions test checks.
shell::Context context_with_grants() {
    shell::Context context;
    context.permissions.app_commands = {"echo"};
    context.permissions.grants = {
        {{"main", "mini"}, {"event:emit", "event:emit_to", "event:listen"}}};
    return context;
}

// An application whose only command, "echo", answers its arguments.
TestApp echo_app(std::vector<std::string>* seen = nullptr) {
    shell::AppBuilder builder;
    // Records every command it is offered; returning false leaves the command untaken.
    builder.invoke_handler([seen](shell::AppHandle&, shell::Invoke& invoke) {
        if (seen != nullptr) {
            seen->push_back(invoke.command());
        }
        if (invoke.command() != "echo") {
            return false;
        }
        // Resolves with the arguments unchanged, so the page gets back what it sent.
        invoke.resolve(invoke.args());
        return true;
    });
    TestApp app = build_test_app(builder, context_with_grants());
    for (const char* label : {"main", "mini"}) {
        shell::WindowConfig config;
        config.label = label;
        EXPECT_TRUE(app.handle().create_window(config).ok());
    }
    return app;
}

}  // namespace

TEST(ManagedState, LookupByTypeFromTheHandle) {
    shell::AppBuilder builder;
    builder.manage<Counter>(Counter{7});
    TestApp app = build_test_app(builder);
    ASSERT_TRUE(app.app);
    // state<T> hands back the registered value; try_state answers null for a type never managed,
    // and manage on the handle adds a type after build.
    EXPECT_EQ(app.handle().state<Counter>().value, 7);
    EXPECT_EQ(app.handle().try_state<std::string>(), nullptr);
    app.handle().manage<std::string>("later");
    EXPECT_EQ(*app.handle().try_state<std::string>(), "later");
}

TEST(ManagedStateDeathTest, SecondRegistrationOfATypeIsFatal) {
    // Registering a type twice ends the process, both on the builder and on a live handle.
    EXPECT_EXIT(
        {
            shell::AppBuilder builder;
            builder.manage<Counter>().manage<Counter>();
        },
        testing::ExitedWithCode(101), "already managed");
    EXPECT_EXIT(
        {
            shell::AppBuilder builder;
            builder.manage<Counter>();
            TestApp app = build_test_app(builder);
            app.handle().manage<Counter>();
        },
        testing::ExitedWithCode(101), "already managed");
}

TEST(WeakHandle, ReachesTheApplicationOnlyWhileItLives) {
    shell::WeakAppHandle weak;
    EXPECT_FALSE(weak.lock());
    {
        shell::AppBuilder builder;
        builder.manage<Counter>(Counter{3});
        TestApp app = build_test_app(builder);
        ASSERT_TRUE(app.app);
        // The downgraded handle does not keep the app alive: once app goes out of scope, lock
        // answers nothing.
        weak = app.handle().downgrade();
        std::optional<shell::AppHandle> locked = weak.lock();
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->state<Counter>().value, 3);
    }
    EXPECT_FALSE(weak.lock());
}

TEST(GuardedDeathTest, AHandlerThatThrowsUnderTheLockIsFatal) {
    shell::Guarded<int> guarded(1);
    EXPECT_EQ(guarded.with_lock([](int& v) { return v + 1; }), 2);
    // A callback that throws while the lock is held ends the process with "poisoned" instead of
    // letting the exception through.
    EXPECT_EXIT(guarded.with_lock([](int&) -> int { throw std::runtime_error("boom"); }),
                testing::ExitedWithCode(101), "poisoned");
}

TEST(Invoke, EveryPathSettlesThePage) {
    std::vector<std::string> seen;
    TestApp app = echo_app(&seen);
    auto& backend = *app.backend;

    auto echoed = backend.invoke("main", "echo", {{"a", 1}});
    EXPECT_TRUE(echoed->ok());
    EXPECT_EQ(echoed->value(), (shell::Json{{"a", 1}}));

    auto unknown = backend.invoke("main", "nope", shell::Json::object());
    EXPECT_FALSE(unknown->ok());
    // An unknown command is rejected with its name in the error.
    EXPECT_EQ(unknown->value(), "command nope not found");
}

TEST(Invoke, CommandsOfTheProgramThatNoHandlerTakesAreNotFound) {
    std::vector<std::string> seen;
    shell::AppBuilder builder;
    builder.invoke_handler([&seen](shell::AppHandle&, shell::Invoke& invoke) {
        seen.push_back(invoke.command());
        return false;
    });
    shell::Context context = context_with_grants();
    TestApp app = build_test_app(builder, context);
    shell::WindowConfig config;
    config.label = "main";
    ASSERT_TRUE(app.handle().create_window(config).ok());
    // echo is both listed and granted, so the handler sees it; since the handler returns false,
    // the call still ends as not found.
    auto outcome = app.backend->invoke("main", "echo", shell::Json::object());
    EXPECT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->value(), "command echo not found");
    EXPECT_EQ(seen, std::vector<std::string>{"echo"});
}

TEST(Invoke, WrongKeyOrOtherOriginRunsNothing) {
    std::vector<std::string> seen;
    TestApp app = echo_app(&seen);
    auto& backend = *app.backend;
    struct Case {
        const char* name;
        std::shared_ptr<shell::testing::InvokeOutcome> outcome;
    };
    // Each case is refused before any handler runs: a missing or wrong key, a page not at the
    // local origin, commands not granted to that window, and a window label the app never created.
    std::vector<Case> cases = {
        {"no key", backend.invoke_with_key("main", "echo", {}, "")},
        {"another key", backend.invoke_with_key("main", "echo", {}, std::string(32, '0'))},
        {"other origin", backend.invoke("main", "echo", {}, false)},
        {"event from other origin", backend.invoke("main", "event:emit", {{"event", "x"}}, false)},
        {"process exit", backend.invoke("main", "process:exit", {{"code", 0}})},
        {"updater check", backend.invoke("mini", "updater:check", shell::Json::object())},
        {"window hide", backend.invoke("main", "window:hide", shell::Json::object())},
        {"unknown window", backend.invoke("other", "event:emit", {{"event", "x"}})},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.outcome->ok()) << c.name;
    }
    // No handler call, no script sent to main and no exit code show that none of the refused calls
    // had an effect.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(backend.window("main")->scripts.empty());
    EXPECT_FALSE(backend.exit_code);
}

TEST(Invoke, AnInvokeDroppedUnansweredRejectsItself) {
    bool ok = true;
    shell::Json answer;
    {
        // The invoke is dropped at the closing brace without being answered, so its destructor
        // settles it as a failure.
        shell::Invoke invoke("slow", {}, "main", [&](bool settled_ok, const std::string& value) {
            ok = settled_ok;
            answer = shell::Json::parse(value);
        });
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "command slow ended without an answer");
}

TEST(Events, PageEmitsReachEveryWindowAndNativeListeners) {
    TestApp app = echo_app();
    auto& backend = *app.backend;
    std::vector<shell::Json> heard;
    app.handle().listen("mini-ready",
                        [&](const shell::Json& payload) { heard.push_back(payload); });

    // A page's emit goes as a script to every window, the sender included, and to native
    // listeners, with the payload encoded as JSON.
    EXPECT_TRUE(
        backend.invoke("mini", "event:emit", {{"event", "mini-ready"}, {"payload", 3}})->ok());
    std::string expected = "window.__SHELL__&&window.__SHELL__.event.__dispatch(\"mini-ready\",3);";
    EXPECT_EQ(backend.window("main")->scripts, std::vector<std::string>{expected});
    EXPECT_EQ(backend.window("mini")->scripts, std::vector<std::string>{expected});
    EXPECT_EQ(heard, std::vector<shell::Json>{3});

    // emit_to reaches only its target: mini gets a second script, while main and the native
    // listener get nothing new.
    EXPECT_TRUE(backend
                    .invoke("main", "event:emit_to",
                            {{"target", "mini"}, {"event", "mini-state"}, {"payload", "x"}})
                    ->ok());
    EXPECT_EQ(backend.window("main")->scripts.size(), 1U);
    EXPECT_EQ(backend.window("mini")->scripts.size(), 2U);
    EXPECT_EQ(heard.size(), 1U);
}

TEST(Events, NativeEmitsFromAnyThreadAreDeliveredOnTheUiThread) {
    TestApp app = echo_app();
    // The emit from another thread is only queued; nothing reaches a window until run_pending runs
    // the queue on this thread.
    std::thread([handle = app.handle()] { handle.emit("media-action", "toggle"); }).join();
    EXPECT_TRUE(app.backend->window("main")->scripts.empty());
    app.backend->run_pending();
    ASSERT_EQ(app.backend->window("main")->scripts.size(), 1U);
    EXPECT_NE(app.backend->window("main")->scripts[0].find("\"media-action\",\"toggle\""),
              std::string::npos);
}

TEST(Windows, LabelsAreUnique) {
    TestApp app = echo_app();
    shell::WindowConfig config;
    config.label = "main";
    // A second window with an existing label fails and leaves the first one in place.
    auto second = app.handle().create_window(config);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(app.handle().get_window("main").get(), app.backend->window("main"));
    EXPECT_EQ(app.handle().get_window("none"), nullptr);
}

TEST(Build, APluginErrorFailsTheBuild) {
    struct Refusing : shell::Plugin {
        std::string name() const override { return "refusing"; }
        shell::Status initialize(shell::AppHandle&, const shell::Context&) override {
            return shell::make_error("no");
        }
    };
    shell::AppBuilder builder;
    // A plugin whose initialize fails makes the build yield no app, and the error carries that
    // plugin's message.
    builder.plugin(shell::process_plugin()).plugin(std::make_unique<Refusing>());
    TestApp app = build_test_app(builder);
    ASSERT_FALSE(app.app);
    EXPECT_EQ(app.error->message, "no");
}

TEST(RunDeathTest, ASetupErrorEndsTheProgram) {
    // A failing setup hook makes run end the process with code 101 and the hook's message.
    EXPECT_EXIT(
        {
            shell::AppBuilder builder;
            builder.setup([](shell::AppHandle&) { return shell::Status(shell::make_error("x")); });
            TestApp app = build_test_app(builder);
            app.app->run([](shell::AppHandle&, shell::RunEvent) {});
        },
        testing::ExitedWithCode(101), "setup hook: x");
}

TEST(Run, ExitReleasesTheFacilitiesAndEndsWithItsCode) {
    shell::AppBuilder builder;
    builder.setup([](shell::AppHandle& app) {
        app.exit(0);
        return shell::Status();
    });
    TestApp app = build_test_app(builder);
    EXPECT_EQ(app.app->run([](shell::AppHandle&, shell::RunEvent) {}), 0);
    // The backend logs initialize, run, the exit with its code, then release, in that order.
    EXPECT_EQ(app.backend->log,
              (std::vector<std::string>{"initialize", "run", "exit 0", "release"}));
}

TEST(InvokeKey, SixteenRandomBytesAsHex) {
    std::string a = shell::random_invoke_key();
    std::string b = shell::random_invoke_key();
    // 32 lowercase hex digits hold 16 bytes; two draws differ.
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}")));
    EXPECT_NE(a, b);
}

TEST(Permissions, TheGrantAppliesToItsWindowsAtTheLocalOriginOnly) {
    shell::Permissions permissions = context_with_grants().permissions;
    struct Case {
        const char* command;
        const char* label;
        bool local;
        bool allowed;
    };
    // Fields are command, window label, whether the call comes from the local origin, and the
    // expected answer.
    for (const Case& c : std::vector<Case>{{"echo", "main", true, true},
                                           {"echo", "anything", true, true},
                                           {"echo", "main", false, false},
                                           {"event:emit", "mini", true, true},
                                           {"event:emit", "mini", false, false},
                                           {"event:emit", "other", true, false},
                                           {"process:exit", "main", true, false}}) {
        EXPECT_EQ(permissions.allows(c.command, c.label, c.local), c.allowed)
            << c.command << " " << c.label << " " << c.local;
    }
}

TEST(EndingSignals, OnlyThoseLeftAtTheirDefaultEndTheProgram) {
    const std::vector<int> all = {SIGTERM, SIGINT, SIGHUP};
    struct Case {
        const char* name;
        std::vector<int> ignored;
        std::vector<int> ending;
    };
    const std::vector<Case> cases = {
        {"none ignored", {}, all},
        {"started by nohup", {SIGHUP}, {SIGTERM, SIGINT}},
        {"a script's job with SIGINT ignored", {SIGINT}, {SIGTERM, SIGHUP}},
        {"all ignored", all, {}},
    };
    // The current dispositions are saved here and restored at the end, so later tests keep the
    // handlers they had.
    std::map<int, struct sigaction> before;
    for (int signal : all) {
        ::sigaction(signal, nullptr, &before[signal]);
    }
    for (const Case& c : cases) {
        for (int signal : all) {
            bool ignored = std::find(c.ignored.begin(), c.ignored.end(), signal) != c.ignored.end();
            // Each case sets every signal to ignored or default; ending_signals must list the
            // default ones in the order SIGTERM, SIGINT, SIGHUP.
            std::signal(signal, ignored ? SIG_IGN : SIG_DFL);
        }
        EXPECT_EQ(shell::ending_signals(), c.ending) << c.name;
    }
    for (auto& [signal, action] : before) {
        ::sigaction(signal, &action, nullptr);
    }
}
