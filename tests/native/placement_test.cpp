/*
 * Tests place_mini_window(), which places the mini window by a tray icon within the icon's
 * monitor, and the two conversions from double to whole int32 pixels. Each case of a table gives
 * the icon rectangle, the scale, the window's outer size and the monitor a fake lookup returns.
 * The test checks both the point the lookup was asked for and the resulting position. A second
 * table pins down cutting and rounding at halves, NaN, infinities and the int32 limits.
 */
#include "windows/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace shell = platform::shell;
using zr::windows::MiniPlacement;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
const std::optional<shell::MonitorRect> full_hd = shell::MonitorRect{0, 0, 1920, 1080};
const std::optional<shell::PhysicalSize> mini_size = shell::PhysicalSize{340, 124};

// One placement: icon may be marked logical by its fifth value, scale and outer may be unknown,
// and monitor is what the lookup answers, possibly none.
struct Case {
    const char* name;
    shell::ScreenRect icon;
    std::optional<double> scale;
    std::optional<shell::PhysicalSize> outer;
    std::optional<shell::MonitorRect> monitor;
    shell::PhysicalPosition lookup;  // the point the monitor is asked for
    shell::PhysicalPosition expected;
};

}  // namespace

// In the scale 1.5 case, the logical icon 1100,690 of 16 by 24 becomes 1650,1035 of 24 by 36
// physical pixels, the point asked for. The expected 1407 = 1650+12-255 and 840 = 1035-186-9 fit a
// 510 by 186 window and a 9-pixel gap, that is 340 by 124 and 6 each times 1.5.
TEST(Placement, TableOfCases) {
    // First case traced: the icon's middle is 1700+12=1712, and less half the 340-wide window
    // gives x=1542. The window sits above the icon with a 6-pixel gap, 1040-124-6=910. With the
    // icon at y=0 it goes below instead, 0+40+6=46. Near the right edge, x is held at
    // 1920-340-6=1574.
    const std::vector<Case> cases = {
        {"taskbar at the bottom",
         {1700, 1040, 24, 40},
         1.0,
         mini_size,
         full_hd,
         {1700, 1040},
         {1542, 910}},
        {"icon near the right edge",
         {1890, 1040, 24, 40},
         1.0,
         mini_size,
         full_hd,
         {1890, 1040},
         {1574, 910}},
        {"taskbar at the top", {1700, 0, 24, 40}, 1.0, mini_size, full_hd, {1700, 0}, {1542, 46}},
        {"no monitor: 1920 wide, middle 540",
         {1890, 1040, 24, 40},
         1.0,
         mini_size,
         std::nullopt,
         {1890, 1040},
         {1574, 910}},
        {"no monitor, icon above the middle",
         {100, 300, 24, 40},
         1.0,
         mini_size,
         std::nullopt,
         {100, 300},
         {6, 346}},
        {"scale 1.5, logical icon, outer size unknown",
         {1100, 690, 16, 24, true},
         1.5,
         std::nullopt,
         shell::MonitorRect{0, 0, 2880, 1620},
         {1650, 1035},
         {1407, 840}},
        {"scale unknown counts as 1",
         {1700, 1040, 24, 40, true},
         std::nullopt,
         std::nullopt,
         full_hd,
         {1700, 1040},
         {1542, 910}},
        {"monitor narrower than the window: left limit wins",
         {200, 1040, 24, 40},
         1.0,
         mini_size,
         shell::MonitorRect{100, 0, 300, 1080},
         {200, 1040},
         {106, 910}},
        {"second monitor to the left, halves away from zero",
         {-1000.5, 1040, 24, 40},
         1.0,
         mini_size,
         shell::MonitorRect{-1920, 0, 1920, 1080},
         {-1000, 1040},
         {-1159, 910}},
        {"positive half rounds up",
         {1700, 1040, 25, 40},
         1.0,
         mini_size,
         full_hd,
         {1700, 1040},
         {1543, 910}},
        {"NaN x: the right limit stands",
         {not_a_number, 1040, 24, 40},
         1.0,
         mini_size,
         full_hd,
         {0, 1040},
         {1574, 910}},
        {"NaN y: below the icon, then 0",
         {1700, not_a_number, 24, 40},
         1.0,
         mini_size,
         full_hd,
         {1700, 0},
         {1542, 0}},
        {"far outside the 32-bit range",
         {1e12, -1e12, 0, 0},
         1.0,
         mini_size,
         std::nullopt,
         {int_max, int_min},
         {1574, int_min}},
    };
    for (const Case& c : cases) {
        std::optional<shell::PhysicalPosition> asked;
        // Records the point asked for and answers the case's monitor, so the test sees how the
        // icon was turned into whole pixels before the lookup: -1000.5 is asked as -1000, NaN as 0
        // and 1e12 as int_max.
        auto monitor_at = [&](std::int32_t x, std::int32_t y) {
            asked = shell::PhysicalPosition{x, y};
            return c.monitor;
        };
        shell::PhysicalPosition at =
            zr::windows::place_mini_window(MiniPlacement{c.icon, c.scale, c.outer}, monitor_at);
        // An ASSERT, since asked is dereferenced below and the placement must have called the
        // lookup.
        ASSERT_TRUE(asked.has_value()) << c.name;
        EXPECT_EQ(asked->x, c.lookup.x) << c.name;
        EXPECT_EQ(asked->y, c.lookup.y) << c.name;
        // Second-monitor case: -1000.5+12-170=-1158.5 lands on -1159, with the half taken away
        // from zero. With width 25, the middle 1712.5 gives 1542.5 and so 1543.
        EXPECT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_EQ(at.y, c.expected.y) << c.name;
    }
}

TEST(Placement, ConversionsToWholePixels) {
    const double inf = std::numeric_limits<double>::infinity();
    // Cutting drops the fraction, and rounding takes halves away from zero, so 2.5 gives 3 and
    // -2.5 gives -3. NaN becomes 0, and anything beyond the int32 range, infinities included, is
    // held at the nearest limit; 2147483646.6 rounds up to exactly int_max.
    const std::vector<std::tuple<double, std::int32_t, std::int32_t>> cases = {
        // value, cut toward zero, rounded
        {1.9, 1, 2},
        {-1.9, -1, -2},
        {2.5, 2, 3},
        {-2.5, -2, -3},
        {2.4999, 2, 2},
        {not_a_number, 0, 0},
        {3e9, int_max, int_max},
        {-3e9, int_min, int_min},
        {inf, int_max, int_max},
        {-inf, int_min, int_min},
        {2147483646.6, 2147483646, int_max},
    };
    for (const auto& [value, cut, rounded] : cases) {
        EXPECT_EQ(zr::windows::saturate_toward_zero(value), cut) << value;
        EXPECT_EQ(zr::windows::round_to_pixel(value), rounded) << value;
    }
}
