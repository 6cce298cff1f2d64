/*
 * Checks that the embedded desktop shim equals the shim source file with its web-host placeholder
 * filled in. It also checks that the icon URL uses that host and that no "@ZR_" placeholder is
 * left in the result.
 */
#include "embedded/desktop_shim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(DesktopShim, IsTheScriptWithTheWebHostFilledIn) {
    std::ifstream in(ZR_TEST_SHIM_SOURCE, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected = source;
    expected.replace(expected.find("@ZR_WEB_HOST@"), 13, ZR_TEST_WEB_HOST);

    std::string_view shim = zr::embedded::desktop_shim();
    EXPECT_EQ(shim, expected);
    EXPECT_NE(shim.find("\"https://" ZR_TEST_WEB_HOST "/apple-icon.png\""), std::string_view::npos);
    EXPECT_EQ(shim.find("@ZR_"), std::string_view::npos);
}
