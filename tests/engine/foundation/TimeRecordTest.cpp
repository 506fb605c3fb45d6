/*
 * Checks that shifting a time record subtracts an offset in minutes and wraps the result within 24
 * hours, leaving day and seconds alone.
 */
#include "engine/foundation/GTimeRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeRecordTest, AShiftMovesTheClockBackAndWrapsWithinTheDay)
{
    struct Case {
        int16_t hour, minute, offset, hourAfter, minuteAfter;
    };
    // Worked in minutes of the day: 12:30 is 750, and 750 - 59 = 691 gives 11:31. For 0:10 with
    // offset 30, 10 - 30 = -20 wraps to 1420, which is 23:40.
    const Case cases[] = {
        {12, 30, 0, 12, 30}, {12, 30, 59, 11, 31}, {12, 30, -59, 13, 29}, {12, 30, 60, 11, 30}, {12, 30, -61, 13, 31},
        {12, 30, 720, 0, 30}, {12, 30, -720, 0, 30}, {0, 10, 30, 23, 40},  // back across midnight
        {23, 50, -30, 0, 20},                                              // forward across midnight
        {1, 0, 25 * 60, 0, 0},                                             // more than a day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " offset " << c.offset);
        GTimeRecord local;
        local.year = 2026;
        local.day = 15;
        local.hour = c.hour;
        local.minute = c.minute;
        local.second = 42;
        const GTimeRecord shifted = ShiftedBy(local, c.offset);
        EXPECT_EQ(shifted.hour, c.hourAfter);
        EXPECT_EQ(shifted.minute, c.minuteAfter);
        EXPECT_EQ(shifted.second, 42);
        // The day stays 15 even for the rows that cross midnight.
        EXPECT_EQ(shifted.day, 15);
    }
}

}  // namespace
