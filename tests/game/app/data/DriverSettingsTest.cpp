/*
 * Checks the conversion of percentages to 16.16 fixed point and the values of a fresh
 * DriverSettings.
 */
#include <gtest/gtest.h>

#include "game/app/data/DriverSettings.h"

TEST(DriverSettings, PercentValuesBecomeSixteenSixteenFractionsTruncatedTowardZero) {
    struct Case {
        int32_t percent;
        int32_t fraction;
    };
    // percent taken as signed 16 bits, times 65536, divided by 100.
    const Case cases[] = {
        {50, 32768}, {33, 21626}, {-33, -21626}, {100, 65536}, {0, 0}, {70000, 2925527}, {65536 + 50, 32768},
    };
    // 70000 wraps to 4464 in 16 bits, and 4464 * 65536 / 100 is 2925527.04, cut to 2925527.
    for (const Case& c : cases)
        EXPECT_EQ(DriverSettings::fractionFromPercent(c.percent), c.fraction) << c.percent;

    const DriverSettings none = DriverSettings::create();
    EXPECT_EQ(none.driver, -1);
    EXPECT_EQ(none.active, 0);
    EXPECT_EQ(none.skill, 0);
}
