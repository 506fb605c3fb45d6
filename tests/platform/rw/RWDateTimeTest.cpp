/*
 * Checks that the current date and time are plausible and that clock fields follow the zone set in
 * TZ, which is restored afterwards.
 */
#include "platform/rw/RWDate.h"
#include "platform/rw/RWTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(RWDateTimeTest, CurrentDateAndTimeComeFromTheClock)
{
    const RWTime before = RWTime::currentTime();
    const RWDate today = RWDate::currentDate();
    const RWTime after = RWTime::currentTime();
    EXPECT_LE(before.seconds(), after.seconds());
    EXPECT_GE(today.year(), 2000);
    EXPECT_GE(today.month(), 1);
    EXPECT_LE(today.month(), 12);
    EXPECT_GE(today.dayOfMonth(), 1);
    EXPECT_LE(today.dayOfMonth(), 31);
}

TEST(RWDateTimeTest, TimeReadsInTheLocalZone)
{
    const char* tz = std::getenv("TZ");
    const bool hadZone = tz != nullptr;
    // Copied because setenv may invalidate the pointer from getenv.
    const std::string previous = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // One whole day plus 03:04:05, 97445 seconds in all; the day drops out of the fields.
    const RWTime time(86400 + 3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(time.hour(), 3);
    EXPECT_EQ(time.minute(), 4);
    EXPECT_EQ(time.second(), 5);
    if (hadZone) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        // An unset TZ differs from an empty one, so it is removed again.
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
