/*
 * Checks that the engine answers a fixed version and build stamp through output variables supplied
 * by the caller.
 */
#include "engine/foundation/EngineVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineVersionTest, AnswersVersionFourTwoOneEight)
{
    uint32_t first = 0;
    uint32_t second = 0;
    EngineVersion(&first, &second);
    EXPECT_EQ(first, 0x40002u);
    EXPECT_EQ(second, 0x10008u);
    // Each word packs two 16-bit parts, high half first: 0x40002 splits into 4 and 2, 0x10008 into
    // 1 and 8.
    const uint32_t parts[] = {first >> 16, first & 0xFFFF, second >> 16, second & 0xFFFF};
    EXPECT_EQ(parts[0], 4u);
    EXPECT_EQ(parts[1], 2u);
    EXPECT_EQ(parts[2], 1u);
    EXPECT_EQ(parts[3], 8u);
}

TEST(EngineVersionTest, AnswersTheBuildStamp)
{
    RWCString date;
    RWCString time;
    EngineBuildDate(&date);
    EngineBuildTime(&time);
    EXPECT_EQ(date, RWCString("Dec 21 2000"));
    EXPECT_EQ(time, RWCString("18:37:21"));
}

}  // namespace
