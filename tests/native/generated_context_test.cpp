/*
 * Checks the context that generated_context builds from the embedded asset table: the package
 * fields, the app identifier and the updater settings as the only plugin entry. It also checks URI
 * serving, the window icon and the pinned certificate. make_context is used where a particular PNG
 * must be supplied. Build-time macros decide which icon and certificate outcomes are expected. The
 * host_part and pinned_certificate helpers are tested on their own at the end.
 */
#include "app/generated_context.h"

#include <gtest/gtest.h>

#include <string>

#include "config/pinned_certificate.h"
#include "config/settings.h"
#include "test_files.h"

namespace zr::app {
namespace {

using platform::shell::Json;

class GeneratedContext : public ::testing::Test {
  protected:
    // Each test uses the table compiled into the binary and the bytes of a small fixture PNG.
    const assets::AssetTable& table = assets::embedded_table();
    const std::string pixel_png = testing::read_fixture("www/pixel.png");
};

TEST_F(GeneratedContext, CarriesThePackageInformationAndIdentifier) {
    const platform::shell::Context context = generated_context(table);
    EXPECT_EQ(context.package.name, "ZENTROVA Radio");
    EXPECT_EQ(context.package.version, "2.11.261020");
    EXPECT_EQ(context.package.package_name, "zentrova-radio");
    EXPECT_EQ(context.package.authors, "");
    EXPECT_EQ(context.package.description, "");
    EXPECT_EQ(context.app_identifier, ZR_APP_IDENTIFIER);
}

TEST_F(GeneratedContext, CarriesTheUpdaterSettingsUnderTheNamesTheFacilityReads) {
    const platform::shell::Context context = generated_context(table);
    // The expected JSON is spliced from string literals around the build's web-host and public-key
    // macros.
    const Json expected = Json::parse(R"({
        "endpoints": ["https://)" ZR_WEB_HOST R"(/downloads/desktop/latest.json"],
        "pubkey": ")" ZR_UPDATE_PUBKEY R"(",
        "install_mode": "passive",
        "installer_args": [],
        "allow_insecure_transport": false,
        "allow_downgrades": false
    })");
    ASSERT_TRUE(context.plugins.contains("updater"));
    EXPECT_EQ(context.plugins["updater"], expected);
    EXPECT_EQ(context.plugins["updater"]["pubkey"].get<std::string>().size(), 152U);
    // The updater must be the only plugin entry.
    EXPECT_EQ(context.plugins.size(), 1U);
}

TEST_F(GeneratedContext, ServesTheTableItWasGiven) {
    const platform::shell::Context context = generated_context(table);
    struct Case {
        std::string uri;
        std::string file;
        std::string mime;
    };
    // /mini serves mini.html, and a known asset gets its own MIME type. A path with no file, and
    // even a URI with a different scheme, fall back to index.html with status 200 rather than an
    // error.
    for (const Case& c :
         {Case{"zentrova://app.localhost/mini", "mini.html", "text/html"},
          Case{"zentrova://app.localhost/assets/icon.webp", "assets/icon.webp", "image/webp"},
          Case{"zentrova://app.localhost/am/a1/none.mp4", "index.html", "text/html"},
          Case{"http://app.localhost/mini", "index.html", "text/html"}}) {
        const platform::shell::AssetResponse response = context.assets(c.uri);
        EXPECT_EQ(response.status, 200) << c.uri;
        EXPECT_EQ(response.mime_type, c.mime) << c.uri;
        EXPECT_EQ(response.body, testing::read_fixture("www/" + c.file)) << c.uri;
    }
}

TEST_F(GeneratedContext, DecodesTheWindowIcon) {
    const platform::shell::Context context = make_context(table, pixel_png);
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width, 2U);
    EXPECT_EQ(context.default_window_icon->height, 2U);
    // Rows top to bottom: red, green; blue, transparent.
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0, 255, 0, 255,
                                                0,   0, 255, 255, 0, 0,   0, 0};
    // Four pixels of four bytes each give 16 values, row by row, with alpha last in each pixel.
    EXPECT_EQ(context.default_window_icon->rgba, expected);
}

TEST_F(GeneratedContext, HasNoIconWhenThereIsNoneOrItIsDamaged) {
    // An empty input, plain text, only the first 8 bytes, and the file without its last 20 bytes
    // must each give no icon rather than a failure.
    for (const std::string& png :
         {std::string(), std::string("not a picture"), pixel_png.substr(0, 8),
          pixel_png.substr(0, pixel_png.size() - 20)}) {
        EXPECT_FALSE(make_context(table, png).default_window_icon.has_value()) << png.size();
    }
}

TEST_F(GeneratedContext, EmbedsTheIconOfTheSourceTreeWhenThereIsOne) {
    // Whether an icon is expected depends on ZR_HAS_WINDOW_ICON, which the build sets.
    EXPECT_EQ(generated_context(table).default_window_icon.has_value(), bool{ZR_HAS_WINDOW_ICON});
}

TEST_F(GeneratedContext, PinsTheCertificateOfThisBuildForTheRadioHost) {
    const platform::shell::Context context = generated_context(table);
    // A build without a pinned certificate must carry none, and the remaining checks are skipped.
    if (!ZR_HAS_PINNED_CERT) {
        EXPECT_FALSE(context.pinned_certificate.has_value());
        return;
    }
    ASSERT_TRUE(context.pinned_certificate.has_value());
    // The pin keeps only the host part of the radio host, with any port removed.
    EXPECT_EQ(context.pinned_certificate->host, config::host_part(ZR_RADIO_HOST));
    EXPECT_EQ(context.pinned_certificate->pem, testing::read_file(ZR_PINNED_CERT_FILE));
}

TEST(PinnedCertificate, TakesTheHostWithoutItsPort) {
    struct Case {
        std::string host_and_port;
        std::string host;
    };
    // A trailing port is dropped and a bracketed IPv6 address keeps its brackets. A bare IPv6
    // address with several colons stays whole, and an empty string stays empty.
    for (const Case& c : {Case{"127.0.0.1:8443", "127.0.0.1"}, Case{"127.0.0.1", "127.0.0.1"},
                          Case{"radio.test:1", "radio.test"}, Case{"[::1]:8443", "[::1]"},
                          Case{"[::1]", "[::1]"}, Case{"::1", "::1"}, Case{"", ""}}) {
        EXPECT_EQ(config::host_part(c.host_and_port), c.host) << c.host_and_port;
    }
    const auto pin = config::pinned_certificate("127.0.0.1:8443", "-----BEGIN CERTIFICATE-----\n");
    ASSERT_TRUE(pin.has_value());
    EXPECT_EQ(pin->host, "127.0.0.1");
    EXPECT_EQ(pin->pem, "-----BEGIN CERTIFICATE-----\n");
    // An empty PEM yields no pin at all.
    EXPECT_FALSE(config::pinned_certificate("127.0.0.1:8443", "").has_value());
}

}  // namespace
}  // namespace zr::app
