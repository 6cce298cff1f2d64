/*
 * Tests the application's startup: the order of assembly calls, the thread the context is made on,
 * the setup steps that create the main and mini windows, second-instance handling, bridge
 * permissions and the two window configs. RecordingBuilder wraps a real shell::AppBuilder and
 * appends every call to one process-wide log, so a test can compare the exact call order. It also
 * keeps a raw pointer to the TestBackend it hands to build, which tests then inspect and drive.
 * start_program runs assemble, build_application and run_application in that order and returns
 * builder and app together. Death tests check that each fatal failure exits with code 101 and a
 * given message.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/assembly.h"
#include "app/setup.h"
#include "bridge/http_client.h"
#include "bridge/permissions.h"
#include "config/build_settings.h"
#include "shell/testing/testing_backend.h"
#include "windows/main_window.h"
#include "windows/mini_window.h"

namespace shell = platform::shell;
using shell::testing::TestBackend;

namespace {

// A function-local static shared by RecordingBuilder, its setup wrapper and the context factories;
// it lives for the whole test run, so a test that compares the exact order must clear it first.
std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
}

// Forwards to a real builder on the testing backend and writes down every call in order.
class RecordingBuilder {
  public:
    RecordingBuilder& single_instance(shell::SecondInstanceCallback callback) {
        log().emplace_back("single_instance");
        builder_.single_instance(std::move(callback));
        return *this;
    }
    // The name is read in its own statement before the move, since the unique_ptr is empty once it
    // has been handed on.
    RecordingBuilder& plugin(std::unique_ptr<shell::Plugin> plugin) {
        log().push_back("plugin " + plugin->name());
        builder_.plugin(std::move(plugin));
        return *this;
    }
    template <class T, class... Args>
    RecordingBuilder& manage(Args&&... args) {
        // typeid(T).name() is implementation-defined, so the expected list in the order test
        // builds its strings the same way instead of spelling type names out.
        log().push_back(std::string("manage ") + typeid(T).name());
        builder_.manage<T>(std::forward<Args>(args)...);
        return *this;
    }
    RecordingBuilder& invoke_handler(shell::CommandHandler handler) {
        log().emplace_back("invoke_handler");
        builder_.invoke_handler(std::move(handler));
        return *this;
    }
    RecordingBuilder& on_window_event(shell::WindowEventListener listener) {
        log().emplace_back("on_window_event");
        builder_.on_window_event(std::move(listener));
        return *this;
    }
    RecordingBuilder& setup(shell::SetupHook hook) {
        log().emplace_back("setup");
        // Wraps the hook so the log records both when setup was registered and when the shell
        // actually calls it; in the order test "setup_app" comes after "run", which shows the hook
        // fires inside run_application rather than during build.
        builder_.setup([hook = std::move(hook)](shell::AppHandle& app) {
            log().emplace_back("setup_app");
            return hook(app);
        });
        return *this;
    }
    shell::Result<shell::App> build(shell::Context context) {
        log().emplace_back("build");
        // A fresh backend for each build; the App takes ownership and only a raw pointer stays
        // here, so backend() is null before build and valid only while the built App lives.
        auto backend = std::make_unique<TestBackend>();
        backend_ = backend.get();
        return builder_.build(std::move(context), std::move(backend));
    }
    TestBackend* backend() const { return backend_; }

  private:
    shell::AppBuilder builder_;
    TestBackend* backend_ = nullptr;
};

// The program's permissions, and an update endpoint that answers at once.
shell::Context program_context() {
    shell::Context context;
    context.app_identifier = "example.zentrova.radio.test";
    // The program's own permission set, which the Permissions test below exercises command by
    // command.
    context.permissions = zr::bridge::permissions();
    // An endpoint on a closed loopback port: the update task's first check fails at once.
    context.plugins["updater"] = {
        {"endpoints", {"https://127.0.0.1:9/downloads/desktop/latest.json"}},
        {"pubkey", std::string(zr::config::build::update_public_key)},
        {"install_mode", "passive"},
        {"installer_args", shell::Json::array()},
        {"allow_insecure_transport", false},
        {"allow_downgrades", false}};
    return context;
}

// Keeps the builder, and with it the backend pointer, beside the App it built; start_program
// returns it on the heap so the two stay together for the whole test.
struct Started {
    RecordingBuilder builder;
    std::optional<shell::App> app;
    // Dereferences without a check, so it may only be used after build has run.
    TestBackend& backend() { return *builder.backend(); }
};

// Follows the same path as the program: assemble registers everything, build_application calls the
// factory and builds, run_application must return 0. It does not clear the log, so entries pile up
// across the tests that use it.
std::unique_ptr<Started> start_program() {
    auto started = std::make_unique<Started>();
    zr::app::assemble(started->builder);
    started->app.emplace(zr::app::build_application(started->builder, [] {
        log().emplace_back("context");
        return program_context();
    }));
    EXPECT_EQ(zr::app::run_application(*started->app), 0);
    return started;
}

}  // namespace

// The expected order is every registration first (single instance, both plugins, the three managed
// types, the command handler, two window-event listeners, setup), then the context factory, then
// build; "setup_app" comes last because the hook only runs once the application runs.
TEST(Assembly, RunsItsStepsInTheFixedOrder) {
    log().clear();
    std::size_t stack = 0;
    std::thread::id body_thread;
    RecordingBuilder builder;
    zr::app::assemble(builder);
    // The factory measures its own thread's stack with pthread_getattr_np, a glibc extension, and
    // stores its thread id, so the test can show it ran on another thread with at least
    // startup_stack_size bytes.
    auto app = zr::app::build_application(builder, [&] {
        log().emplace_back("context");
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        body_thread = std::this_thread::get_id();
        return program_context();
    });
    log().emplace_back("run");
    EXPECT_EQ(zr::app::run_application(app), 0);
    std::vector<std::string> expected = {
        "single_instance",
        "plugin updater",
        "plugin process",
        std::string("manage ") + typeid(zr::bridge::HttpClient).name(),
        std::string("manage ") + typeid(zr::windows::Mini).name(),
        std::string("manage ") + typeid(zr::state::Playing).name(),
        "invoke_handler",
        "on_window_event",
        "on_window_event",
        "setup",
        "context",
        "build",
        "run",
        "setup_app",
    };
    EXPECT_EQ(log(), expected);
    EXPECT_GE(stack, zr::app::startup_stack_size);
    EXPECT_NE(body_thread, std::this_thread::get_id());
    // The backend's first recorded entry must be its initialization, ahead of any window creation.
    EXPECT_EQ(builder.backend()->log.front(), "initialize");
}

// After a full start both managed states exist, Playing starts false, the mini state says hidden,
// and exactly two windows were created, main before mini, with only main visible.
TEST(Assembly, LeavesTheStatesAndBothWindowsInPlace) {
    auto started = start_program();
    shell::AppHandle app = started->app->handle();
    ASSERT_NE(app.try_state<zr::windows::Mini>(), nullptr);
    ASSERT_NE(app.try_state<zr::state::Playing>(), nullptr);
    EXPECT_FALSE(app.state<zr::state::Playing>().value.load());
    EXPECT_FALSE(app.state<zr::windows::Mini>().with_lock([](auto& mini) { return mini.visible; }));
    std::vector<std::string> windows;
    // The backend log holds other entries as well, such as initialization, so only window
    // creations are kept for the comparison.
    for (const std::string& entry : started->backend().log) {
        if (entry.starts_with("create_window")) {
            windows.push_back(entry);
        }
    }
    EXPECT_EQ(windows, (std::vector<std::string>{"create_window main", "create_window mini"}));
    EXPECT_TRUE(started->backend().window("main")->visible);
    EXPECT_FALSE(started->backend().window("mini")->visible);
}

TEST(Assembly, GivesTheUpdaterThePlatformTheProgramWasBuiltFor) {
    auto started = start_program();
    const auto& config = started->app->handle().state<zr::update::UpdaterState>().config;
    // Each field must equal a compile-time definition, so the updater is configured from the build
    // and not from anything detected at run time.
    EXPECT_EQ(config.target, ZR_UPDATE_TARGET);
    EXPECT_EQ(config.arch, ZR_UPDATE_ARCH);
    EXPECT_EQ(config.installer_kind, ZR_INSTALLER_KIND);
}

// assemble already manages Playing, so a second manage<Playing> on the same builder must end the
// process with code 101 and an "already managed" message.
TEST(AssemblyDeathTest, AManagedTypeRegisteredTwiceIsFatal) {
    EXPECT_EXIT(
        {
            shell::AppBuilder builder;
            zr::app::assemble(builder);
            builder.manage<zr::state::Playing>();
        },
        testing::ExitedWithCode(101), "already managed");
}

// The lists cover no arguments, a flag, and a list with "--", an address and an empty string;
// whichever arrives, main ends shown, restored and focused and mini is hidden. Every window is
// reset before each case, so each case starts from the same state.
TEST(SecondInstance, BringsTheMainWindowBackWhateverItsArguments) {
    auto started = start_program();
    TestBackend& backend = started->backend();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--help"}, {"--", "-x", "zentrova://app.localhost/", ""}}) {
        auto* main = backend.window("main");
        main->visible = false;
        main->minimized = true;
        main->focused = false;
        backend.window("mini")->visible = true;
        backend.second_instance(args, "/tmp");
        EXPECT_TRUE(main->visible);
        EXPECT_FALSE(main->minimized);
        EXPECT_TRUE(main->focused);
        EXPECT_FALSE(backend.window("mini")->visible);
    }
}

// The pattern is anchored at both ends: stderr must be exactly the fixed prefix, the exception's
// message and one newline.
TEST(StartupThreadDeathTest, AFailingContextEndsTheProcessWithCode101) {
    EXPECT_EXIT(zr::app::context_on_startup_thread(
                    []() -> shell::Context { throw std::runtime_error("bad version"); }),
                testing::ExitedWithCode(101),
                "^the generated application context failed during creation: bad version\n$");
}

TEST(StartupThreadDeathTest, AThreadThatCannotBeMadeIsFatal) {
    // A stack larger than the address space cannot be had.
    EXPECT_EXIT(
        zr::app::context_on_startup_thread([] { return shell::Context{}; }, std::size_t{1} << 62),
        testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
}

// The step names are fixed and their order matters: preferences are loaded first, main is created
// before mini, and releasing main is the last step.
TEST(SetupStep, CreatesMainThenMiniAndReleasesMain) {
    std::vector<std::string> names;
    for (const auto& step : zr::app::setup_steps()) {
        names.push_back(step.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"load preferences", "create window main",
                                               "create window mini", "build tray menu",
                                               "build tray icon", "create media controls",
                                               "start update task", "release window main"}));
}

// Each case makes one window fail; the error carries the step name as a prefix, and the backend
// log after its first entry shows setup stopped at the failing window, so a failing main means
// mini is never attempted.
TEST(SetupStep, AWindowThatCannotBeBuiltStopsStartUp) {
    struct Case {
        const char* failing;
        const char* error;
        std::vector<std::string> created;
    };
    for (const Case& c : std::vector<Case>{
             {"main", "create window main: no runtime", {"create_window main"}},
             {"mini",
              "create window mini: no runtime",
              {"create_window main", "create_window mini"}},
         }) {
        shell::AppBuilder builder;
        auto backend = std::make_unique<TestBackend>();
        backend->window_errors[c.failing] = "no runtime";
        TestBackend& test_backend = *backend;
        // A plain AppBuilder with nothing assembled, and setup_app called directly, so the setup
        // steps are the only thing that touches the backend.
        auto app = builder.build(program_context(), std::move(backend));
        ASSERT_TRUE(app);
        shell::AppHandle handle = app.value().handle();
        shell::Status status = zr::app::setup_app(handle);
        ASSERT_FALSE(status) << c.failing;
        EXPECT_EQ(status.error().message, c.error);
        std::vector<std::string> created(test_backend.log.begin() + 1, test_backend.log.end());
        EXPECT_EQ(created, c.created);
    }
}

TEST(SetupStep, StepsRunInOrderAndTheFirstErrorStopsTheRest) {
    std::vector<std::string> ran;
    // Each fake step records its name and succeeds or fails as told; name and ok are captured by
    // value because the inner lambda outlives this call.
    auto step = [&ran](std::string name, bool ok) {
        return zr::app::SetupStep{name, [&ran, name, ok](shell::AppHandle&, zr::app::SetupState&) {
                                      ran.push_back(name);
                                      return ok ? shell::Status() : shell::make_error("failed");
                                  }};
    };
    shell::AppBuilder builder;
    auto app = builder.build(program_context(), std::make_unique<TestBackend>());
    shell::AppHandle handle = app.value().handle();
    shell::Status status =
        zr::app::run_setup_steps(handle, {step("a", true), step("b", false), step("c", true)});
    // The error is the failing step's name, a colon and a space, then the step's own message; step
    // "c" never runs.
    EXPECT_EQ(status.error().message, "b: failed");
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

// The window error is set after build but before run, so it only takes effect when run_application
// calls the setup steps, and the process exits with 101.
TEST(SetupStepDeathTest, ASetupErrorEndsTheProgram) {
    EXPECT_EXIT(
        {
            RecordingBuilder builder;
            zr::app::assemble(builder);
            auto app = zr::app::build_application(builder, program_context);
            builder.backend()->window_errors["mini"] = "no runtime";
            zr::app::run_application(app);
        },
        testing::ExitedWithCode(101), "create window mini: no runtime");
}

// build_application accepts any type that has build(Context); a failed build ends the process with
// a fixed prefix, the error text and one newline.
TEST(AssemblyDeathTest, ABuildErrorEndsTheProgramNamingIt) {
    struct FailingBuilder {
        shell::Result<shell::App> build(shell::Context) { return shell::make_error("no display"); }
    } builder;
    EXPECT_EXIT(zr::app::build_application(builder, program_context), testing::ExitedWithCode(101),
                "^error while building ZENTROVA Radio: no display\n$");
}

// Every command is sent with the same arguments, and only the last two, event commands from local
// pages, may succeed. The same event:emit is refused when not local, so both the command and the
// caller's locality decide. Afterwards no exit code is set and no restart is logged, which shows
// the refused calls had no effect.
TEST(Permissions, PagesCannotEndRelaunchOrUpdateThroughTheBridge) {
    auto started = start_program();
    TestBackend& backend = started->backend();
    struct Case {
        const char* label;
        const char* command;
        bool local;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{
             {"main", "process:exit", true, false},
             {"main", "process:restart", true, false},
             {"mini", "updater:check", true, false},
             {"main", "updater:download_and_install", true, false},
             {"main", "window:hide", true, false},
             {"main", "event:emit", false, false},
             {"main", "event:emit", true, true},
             {"mini", "event:listen", true, true},
         }) {
        auto outcome =
            backend.invoke(c.label, c.command, {{"event", "mini-ready"}, {"code", 0}}, c.local);
        EXPECT_EQ(outcome->ok(), c.allowed) << c.label << " " << c.command << " " << c.local;
        if (!c.allowed) {
            EXPECT_NE(outcome->value().get<std::string>().find("not allowed"), std::string::npos)
                << c.command;
        }
    }
    EXPECT_FALSE(backend.exit_code);
    EXPECT_EQ(std::count(backend.log.begin(), backend.log.end(), "restart"), 0);
}

// Both window configs are compared field by field with literal values: size, the optional minimum
// (main only), the background RGBA bytes, the nine flags in the order listed in Expected, and
// whether an initialization script is present.
TEST(Windows, MainAndMiniCarryTheirValues) {
    struct Expected {
        shell::WindowConfig config;
        const char* label;
        const char* page;
        double width, height;
        std::optional<std::pair<double, double>> min;
        std::tuple<int, int, int, int> background;
        // visible, resizable, decorations, focused, always on top, skip taskbar, first mouse,
        // background throttling, initialization script
        std::array<bool, 9> flags;
    };
    for (const Expected& e : std::vector<Expected>{
             {zr::windows::main_window_config(),
              "main",
              "index.html",
              430,
              900,
              {{360, 640}},
              {0xD4, 0x20, 0x2E, 0xFF},
              {true, true, true, true, false, false, false, false, true}},
             {zr::windows::mini_window_config(),
              "mini",
              "mini.html",
              340,
              124,
              std::nullopt,
              {0x1C, 0x16, 0x17, 0xFF},
              {false, false, false, false, true, true, true, true, false}},
         }) {
        const shell::WindowConfig& c = e.config;
        EXPECT_EQ(c.label, e.label);
        EXPECT_EQ(c.page, e.page);
        EXPECT_EQ(c.title, "ZENTROVA Radio");
        EXPECT_EQ(std::make_pair(c.inner_size.width, c.inner_size.height),
                  std::make_pair(e.width, e.height));
        ASSERT_EQ(c.min_inner_size.has_value(), e.min.has_value()) << e.label;
        if (e.min) {
            EXPECT_EQ(std::make_pair(c.min_inner_size->width, c.min_inner_size->height), *e.min);
        }
        ASSERT_TRUE(c.background) << e.label;
        EXPECT_EQ(std::make_tuple(int{c.background->r}, int{c.background->g}, int{c.background->b},
                                  int{c.background->a}),
                  e.background);
        std::array<bool, 9> flags = {c.visible,
                                     c.resizable,
                                     c.decorations,
                                     c.focused,
                                     c.always_on_top,
                                     c.skip_taskbar,
                                     c.accept_first_mouse,
                                     c.background_throttling,
                                     c.initialization_script.has_value()};
        EXPECT_EQ(flags, e.flags) << e.label;
        // Only main has a script; it must mention window.Capacitor and must not contain the
        // literal @ZR_WEB_HOST@ token.
        if (c.initialization_script) {
            EXPECT_NE(c.initialization_script->find("window.Capacitor"), std::string::npos);
            EXPECT_EQ(c.initialization_script->find("@ZR_WEB_HOST@"), std::string::npos);
        }
    }
}

// The setter overwrites any existing title and returns the same object by reference, so calls can
// be chained; 14U is the title's byte length.
TEST(Windows, TheTitleSetterHandsTheSameBuilderBack) {
    shell::WindowConfig builder;
    builder.title = "other";
    EXPECT_EQ(&zr::windows::window_builder_default_title(builder), &builder);
    EXPECT_EQ(builder.title, "ZENTROVA Radio");
    EXPECT_EQ(builder.title.size(), 14U);
}
