/*
 * Tests Semver::parse, to_string and the <=> ordering against fixed texts: the strict grammar, the
 * value of each part, and an ascending list checked pairwise and by sorting a shuffled copy.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zr::update {
namespace {

TEST(Semver, ParsesTheParts) {
    // Pre-release and build identifiers are split on dots; the build keeps its leading zeros, as
    // "007" shows.
    auto v = Semver::parse("2.11.261020-rc.1.x-y+build.007.sha");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2u);
    EXPECT_EQ(v->minor, 11u);
    EXPECT_EQ(v->patch, 261020u);
    EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007", "sha"}));
    EXPECT_EQ(v->to_string(), "2.11.261020-rc.1.x-y+build.007.sha");
}

TEST(Semver, AcceptsOnlyTheStrictGrammar) {
    // Valid edges include a pre-release of "-" or one starting with a digit, build parts with
    // leading zeros, and a major equal to the largest 64-bit unsigned value.
    const char* valid[] = {"0.0.0",     "1.2.3",       "18446744073709551615.0.0",
                           "1.0.0-0",   "1.0.0-0a",    "1.0.0--",
                           "1.0.0+001", "1.0.0-a.b+c", "1.0.0+-"};
    for (const char* text : valid) {
        EXPECT_TRUE(Semver::parse(text)) << text;
    }
    // Refused: leading zeros outside the build, missing or extra numbers, surrounding spaces,
    // empty identifiers, a second '+', one past the 64-bit limit, and characters outside letters,
    // digits and '-'.
    const char* invalid[] = {"",           "1",        "1.2",         "1.2.3.4",
                             "01.2.3",     "1.02.3",   "1.2.03",      "v1.2.3",
                             " 1.2.3",     "1.2.3 ",   "1.2.3-",      "1.2.3+",
                             "1.2.3-a..b", "1.2.3-01", "1.2.3-a+b+c", "1.2.-3",
                             "a.b.c",      "1.2.3-é",  "1.2.3+a_b",   "18446744073709551616.0.0",
                             "-1.2.3",     "1..3",     "1.2.3-+b"};
    for (const char* text : invalid) {
        EXPECT_FALSE(Semver::parse(text)) << text;
    }
}

TEST(Semver, OrdersAsTheUpdaterCompares) {
    // Ascending; every pair is compared both ways.
    const char* ascending[] = {"1.0.0-0",     "1.0.0-2",       "1.0.0-10",
                               "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                               "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",
                               "1.0.0+00",    "1.0.0+2",       "1.0.0+10",
                               "1.0.0+a",     "1.0.0+a.1",     "1.0.1",
                               "1.2.0",       "1.10.0",        "2.0.0",
                               "2.11.261020", "10.0.0",        "18446744073709551615.0.0"};
    std::vector<Semver> versions;
    for (const char* text : ascending) {
        versions.push_back(*Semver::parse(text));
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = 0; j < versions.size(); ++j) {
            // i <=> j is the expected result because the list is ascending; build metadata counts
            // too, so "1.0.0" sorts before "1.0.0+0" and "+2" before "+10".
            EXPECT_EQ(versions[i] <=> versions[j], i <=> j)
                << ascending[i] << " vs " << ascending[j];
        }
    }
    auto shuffled = versions;
    // A fixed seed makes the shuffle repeatable.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, versions);
}

TEST(Semver, RoundTripsItsText) {
    // Each text is rebuilt exactly, including "01" in the build.
    for (const char* text : {"0.1.2", "3.4.5-x.7", "3.4.5+m.01", "3.4.5-1.a+b"}) {
        EXPECT_EQ(Semver::parse(text)->to_string(), text);
    }
}

}  // namespace
}  // namespace zr::update
