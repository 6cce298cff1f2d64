#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ownership/ownership.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/web_environment.h"

// Parts of the GTK backend that need a display (ctest runs this binary under xvfb-run).

namespace gtk = platform::shell::gtk;

namespace {

bool have_display() {
    static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
    return opened;
}

}  // namespace

TEST(BackgroundThrottling, TheThreeHiddenPageFeaturesAreSwitchedOff) {
    ASSERT_TRUE(have_display());
    constexpr std::array<const char*, 3> names = {
        "HiddenPageDOMTimerThrottling", "HiddenPageCSSAnimationSuspension", "DOMTimersThrottling"};
    auto settings = platform::ownership::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    auto enabled = [&settings](const char* name) -> std::optional<bool> {
        platform::ownership::Owned<WebKitFeatureList, webkit_feature_list_unref> features(
            webkit_settings_get_all_features());
        std::optional<bool> state;
        for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
            if (std::string_view(webkit_feature_get_identifier(feature)) == name) {
                state = webkit_settings_get_feature_enabled(settings.get(), feature) != FALSE;
            }
        }
        return state;
    };
    for (const char* name : names) {
        EXPECT_EQ(enabled(name), std::optional<bool>(true)) << name;
    }
    gtk::compat::disable_background_throttling(settings.get());
    for (const char* name : names) {
        EXPECT_EQ(enabled(name), std::optional<bool>(false)) << name;
    }
}

TEST(WebEnvironment, APinnedCertificateMustBeReadable) {
    ASSERT_TRUE(have_display());
    platform::shell::Context context;
    context.app_identifier = "example.zentrova.radio.test";
    context.assets = [](std::string_view) { return platform::shell::AssetResponse{}; };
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
