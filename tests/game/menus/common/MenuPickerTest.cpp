// The pickers' step: (n + position + d) mod n, kept inside the list for any position, nothing for
// an empty list. The last two rows' results are Python's modulo of the same sums.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/menus/common/MenuPicker.h"

TEST(stepPicker, WrapsAroundTheListAndPicksNothingFromAnEmptyOne) {
    struct Case {
        int32_t count, position, step, result;
    };
    const Case cases[] = {
        {3, 0, -1, 2},  {3, 2, 1, 0},         {3, 1, 0, 1},          {1, 0, -1, 0}, {1, 0, 1, 0},
        {2, -1, 1, 0},  {2, -1, -1, 0},       {3, -1, -1, 1},        {0, 0, 1, -1}, {0, 5, -1, -1},
        {-4, 0, 1, -1}, {5, INT32_MAX, 1, 3}, {7, INT32_MIN, -1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepPicker(c.count, c.position, c.step), c.result)
            << c.count << " " << c.position << " " << c.step;
}
