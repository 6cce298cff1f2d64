// The table of a page folder with a configuration template, made by zr_page_asset_table().

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/serve.h"

namespace zr::assets {
namespace {

// Compared as vectors, so the table must hold exactly these two keys in this order; the template
// and every other file of the folder stay out.
TEST(PageAssetTable, HoldsThePagesAndTheConfiguredScriptOnly) {
    std::vector<std::string> keys;
    for (const AssetEntry& entry : embedded_table().entries) {
        keys.emplace_back(entry.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/index.html", "/js/Config.js"}));
}

TEST(PageAssetTable, ServesTheTemplateFilledWithTheHostsOfThisBuild) {
    const AssetAnswer answer = serve(embedded_table(), "zentrova://app.localhost/js/Config.js");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.mime_type, "text/javascript");
    // The expected body splices in ZR_RADIO_HOST and ZR_MUSIC_HOST by literal concatenation, so
    // the test follows whatever hosts the build defines.
    EXPECT_EQ(answer.body,
              "// Page configuration of this build.\n"
              "const CONFIG = {radioHost: \"" ZR_RADIO_HOST "\", musicHost: \"" ZR_MUSIC_HOST
              "\"};\n");
}

TEST(PageAssetTable, LeavesOutTheTemplateAndFinderMetadata) {
    const std::string main_page = serve(embedded_table(), "zentrova://app.localhost/").body;
    // A path outside the table answers the main page. This ASSERT makes sure that page is the
    // fixture, so the comparisons below cannot pass on two empty bodies.
    ASSERT_NE(main_page.find("Template fixture"), std::string::npos);
    for (const char* path : {"/js/Config.js.in", "/.DS_Store", "/sounds/.DS_Store"}) {
        EXPECT_EQ(serve(embedded_table(), std::string("zentrova://app.localhost") + path).body,
                  main_page)
            << path;
    }
}

}  // namespace
}  // namespace zr::assets
