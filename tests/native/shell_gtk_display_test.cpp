#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "loopback_server.h"
#include "ownership/ownership.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/deferred_load.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/web_environment.h"
#include "shell/gtk/web_view_factory.h"

// Parts of the GTK backend that need a display (ctest runs this binary under xvfb-run).

namespace gtk = platform::shell::gtk;

namespace {

bool have_display() {
    static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
    return opened;
}

// Runs the main loop until `done` holds; false when it does not within a minute.
template <class Predicate>
bool pump_until(Predicate done) {
    gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// How many web processes this test process has started.
int web_processes() {
    platform::ownership::Owned<GDir, g_dir_close> tasks(g_dir_open("/proc/self/task", 0, nullptr));
    int count = 0;
    while (const char* task = tasks ? g_dir_read_name(tasks.get()) : nullptr) {
        std::ifstream children(std::string("/proc/self/task/") + task + "/children");
        for (std::string pid; children >> pid;) {
            std::ifstream comm("/proc/" + pid + "/comm");
            std::string name;
            count += std::getline(comm, name) && name == "WebKitWebProces" ? 1 : 0;
        }
    }
    return count;
}

// Whether the engine feature of this identifier is on in `settings`; nothing when the engine
// has no such feature.
std::optional<bool> feature_state(WebKitSettings* settings, std::string_view name) {
    platform::ownership::Owned<WebKitFeatureList, webkit_feature_list_unref> features(
        webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        if (name == webkit_feature_get_identifier(feature)) {
            return webkit_settings_get_feature_enabled(settings, feature) != FALSE;
        }
    }
    return std::nullopt;
}

std::optional<bool> feature_state(WebKitWebView* view, std::string_view name) {
    return feature_state(webkit_web_view_get_settings(view), name);
}

// A context of the test's application identifier whose pages come from `assets`.
platform::shell::Context test_context(platform::shell::AssetProvider assets) {
    platform::shell::Context context;
    context.app_identifier = "example.zentrova.radio.test";
    context.assets = std::move(assets);
    return context;
}

constexpr std::optional<bool> on = true;
constexpr std::optional<bool> off = false;

}  // namespace

TEST(BackgroundThrottling, TheThreeHiddenPageFeaturesAreSwitchedOff) {
    ASSERT_TRUE(have_display());
    constexpr std::array<const char*, 3> names = {
        "HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension", "DOMTimersThrottling"};
    auto settings = platform::ownership::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    for (const char* name : names) {
        EXPECT_EQ(feature_state(settings.get(), name), on) << name;
    }
    gtk::compat::disable_background_throttling(settings.get());
    for (const char* name : names) {
        EXPECT_EQ(feature_state(settings.get(), name), off) << name;
    }
}

TEST(WebEnvironment, APinnedCertificateMustBeReadable) {
    ASSERT_TRUE(have_display());
    platform::shell::Context context =
        test_context([](std::string_view) { return platform::shell::AssetResponse{}; });
    std::ifstream file(ZR_TEST_CERTIFICATE);
    std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pem.empty());
    context.pinned_certificate = platform::shell::PinnedCertificate{"127.0.0.1:8443", pem};
    auto environment = gtk::WebEnvironment::create(context);
    ASSERT_TRUE(environment) << environment.error().message;
    EXPECT_NE(environment.value()->context(), webkit_web_context_get_default());

    context.pinned_certificate->pem = "-----BEGIN CERTIFICATE-----\nnot one\n";
    auto broken = gtk::WebEnvironment::create(context);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("the pinned certificate cannot be read"));

    context.assets = nullptr;
    EXPECT_FALSE(gtk::WebEnvironment::create(context));
}

// The network process copies every HTTP answer it passes on for the disk cache, an endless
// stream up to an eighth of the cache's size, whatever its Cache-Control says: under the default
// model (128 MB of a 1 GB cache) a radio left playing grew by about twice the stream's rate for
// over two hours.
TEST(WebEnvironment, TheEnginesDiskCacheIsSmallSoAStreamsCopyIsDroppedWithinMinutes) {
    ASSERT_TRUE(have_display());
    auto environment = gtk::WebEnvironment::create(
        test_context([](std::string_view) { return platform::shell::AssetResponse{}; }));
    ASSERT_TRUE(environment) << environment.error().message;
    EXPECT_EQ(webkit_web_context_get_cache_model(environment.value()->context()),
              WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
}

// Two windows' views: the first page waits for a picture that the loopback server holds back;
// the second view, made with the first as its related view, must not start its page before the
// first page's load has ended, and then runs it in the same web process with its own settings.
TEST(DeferredLoad, ALaterViewLoadsItsPageOnceTheFirstPageHasLoadedInTheSameProcess) {
    ASSERT_TRUE(have_display());
    HoldingServer held;
    const std::string first_page = "<img src=\"" + held.url() + "\">";
    auto environment = gtk::WebEnvironment::create(test_context([first_page](std::string_view uri) {
        bool first = uri.ends_with("/first.html");
        return platform::shell::AssetResponse{200, "text/html", first ? first_page : "<p>two</p>"};
    }));
    ASSERT_TRUE(environment) << environment.error().message;
    platform::shell::WindowConfig main_config;
    main_config.background_throttling = false;
    gtk::WebViewParts first = gtk::make_web_view(main_config, *environment.value(), "key");
    auto* first_view = WEBKIT_WEB_VIEW(first.view.get());
    bool first_committed = false;
    platform::ownership::SignalConnection committed = platform::ownership::connect_signal(
        first_view, "load-changed",
        +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
            if (event == WEBKIT_LOAD_COMMITTED) {
                *static_cast<bool*>(data) = true;
            }
        },
        &first_committed);
    webkit_web_view_load_uri(first_view, gtk::local_address("first.html").c_str());

    gtk::WebViewParts second = gtk::make_web_view(platform::shell::WindowConfig{},
                                                  *environment.value(), "key", first_view);
    auto* second_view = WEBKIT_WEB_VIEW(second.view.get());
    gtk::DeferredLoad load(second_view, gtk::local_address("second.html"), first_view);
    ASSERT_TRUE(pump_until([&] { return first_committed; }));
    EXPECT_TRUE(load.pending());
    EXPECT_EQ(webkit_web_view_get_uri(second_view), nullptr);

    held.release();
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_is_loading(first_view) == FALSE; }));
    EXPECT_FALSE(load.pending());
    ASSERT_TRUE(pump_until([&] {
        const char* uri = webkit_web_view_get_uri(second_view);
        return uri != nullptr && webkit_web_view_is_loading(second_view) == FALSE;
    }));
    EXPECT_STREQ(webkit_web_view_get_uri(second_view), "zentrova://app.localhost/second.html");
    EXPECT_EQ(web_processes(), 1);
    EXPECT_EQ(feature_state(first_view, "HiddenPageDOMTimerThrottling"), off);
    EXPECT_EQ(feature_state(second_view, "HiddenPageDOMTimerThrottling"), on);
}

TEST(DeferredLoad, AViewWithoutAnEarlierLoadUnderWayLoadsAtOnce) {
    ASSERT_TRUE(have_display());
    auto environment = gtk::WebEnvironment::create(test_context([](std::string_view) {
        return platform::shell::AssetResponse{200, "text/html", "<p>one</p>"};
    }));
    ASSERT_TRUE(environment) << environment.error().message;
    gtk::WebViewParts first =
        gtk::make_web_view(platform::shell::WindowConfig{}, *environment.value(), "key");
    auto* first_view = WEBKIT_WEB_VIEW(first.view.get());
    for (WebKitWebView* earlier : {static_cast<WebKitWebView*>(nullptr), first_view}) {
        gtk::WebViewParts view = gtk::make_web_view(platform::shell::WindowConfig{},
                                                    *environment.value(), "key", earlier);
        gtk::DeferredLoad load(WEBKIT_WEB_VIEW(view.view.get()), gtk::local_address("a.html"),
                               earlier);
        EXPECT_FALSE(load.pending());
        EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view.view.get())),
                     "zentrova://app.localhost/a.html");
    }
}

// Mesa's own switch forces its software rasteriser whatever GPU the machine has.
TEST(GlRenderer, MesasSoftwareRasteriserIsReadAndKnownForWhatItIs) {
    ASSERT_TRUE(have_display());
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "1", TRUE);
    std::optional<std::string> renderer = gtk::read_gl_renderer();
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
    ASSERT_TRUE(renderer.has_value());
    EXPECT_TRUE(gtk::is_software_renderer(*renderer)) << *renderer;
    EXPECT_TRUE(gtk::read_gl_renderer().has_value());
}

TEST(GlRenderer, ViewsOfAnEnvironmentWithSoftwareGlPaintWithoutCompositing) {
    ASSERT_TRUE(have_display());
    platform::shell::Context context =
        test_context([](std::string_view) { return platform::shell::AssetResponse{}; });
    for (bool software : {false, true}) {
        auto environment = gtk::WebEnvironment::create(context);
        ASSERT_TRUE(environment) << environment.error().message;
        environment.value()->set_paints_without_compositing(software);
        gtk::WebViewParts parts =
            gtk::make_web_view(platform::shell::WindowConfig{}, *environment.value(), "key");
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(parts.view.get()));
        EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings) ==
                      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                  software);
        EXPECT_EQ(feature_state(settings, "CSSUnprefixedBackdropFilter"), !software);
    }
}
