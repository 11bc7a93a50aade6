/*
 * Feeds wheel angles to a WheelUnits one event at a time and checks the whole scroll units it
 * hands back, including fractions kept between events.
 */
#include <gtest/gtest.h>

#include "platform/WheelUnits.h"

TEST(WheelUnits, NotchIsThreeUnitsAndPartsCarryOver) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> angles;  // (x, y) as Qt reports them
        int x, y;                                 // the units of the last event
        int totalY;
    };
    // A notch of 120 makes three units, so one unit takes 40. Two steps of -60 are 1.5 units each:
    // the first gives 1 and keeps 0.5, the second gives 2, total 3.
    const Case cases[] = {
        {"a notch toward the user scrolls down", {{0, -120}}, 0, 3, 3},
        {"a notch away scrolls up", {{0, 120}}, 0, -3, -3},
        {"tilt right is positive", {{-120, 0}}, 3, 0, 0},
        {"half notches add up", {{0, -60}, {0, -60}}, 0, 2, 3},
        {"small steps wait for a whole unit", {{0, -15}, {0, -15}, {0, -15}}, 0, 1, 1},
        {"back and forth cancels", {{0, -30}, {0, 30}, {0, -30}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since a kept fraction would leak into the next.
        platform::WheelUnits wheel;
        platform::WheelUnits::Units last;
        int totalY = 0;
        for (auto [x, y] : c.angles) {
            last = wheel.Take(x, y);
            totalY += last.y;
        }
        EXPECT_EQ(last.x, c.x);
        EXPECT_EQ(last.y, c.y);
        EXPECT_EQ(totalY, c.totalY);
    }
}
