#include "engine/foundation/GPlatformInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(GPlatformInfoTest, OrdersByCodeThenVersionThenBuild)
{
    const GPlatformInfo nt4(6, 4, 0, 0, 1381);
    const GPlatformInfo nt5(6, 5, 0, 0, 0);
    const GPlatformInfo win9x(5, 4, 0, 0, 2000);
    EXPECT_LT(nt4, nt5);
    EXPECT_GT(nt4, win9x);
    EXPECT_LE(nt4, nt4);
    EXPECT_NE(nt4, nt5);
    EXPECT_EQ(nt4, GPlatformInfo(6, 0x40000, 1381));
    EXPECT_LT(GPlatformInfo(-1, 9, 9), GPlatformInfo());   // the code compares signed
}

TEST(GPlatformInfoTest, SplitsVersionAndBuild)
{
    const GPlatformInfo info(7, 5, 1, 0x12, 0x3456);
    EXPECT_EQ(info.version(), 0x50001u);
    EXPECT_EQ(info.build(), 0x123456u);
    EXPECT_EQ(info.majorVersion(), 5);
    EXPECT_EQ(info.minorVersion(), 1);
    EXPECT_EQ(info.buildHigh(), 0x12);
    EXPECT_EQ(info.buildLow(), 0x3456);
    EXPECT_TRUE(info.isCode(7));
}

TEST(GPlatformInfoTest, MapsCodesToFamilies)
{
    const struct {
        int32_t code;
        int32_t family;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {6, 4},
                 {7, 4}, {8, 4}, {9, 5}, {10, 6}, {11, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GPlatformInfo(c.code, 0, 0).family(), c.family);
    }
    EXPECT_TRUE(GPlatformInfo(6, 0, 0).sameFamily(GPlatformInfo(8, 0, 0)));
    EXPECT_FALSE(GPlatformInfo(5, 0, 0).sameFamily(GPlatformInfo(6, 0, 0)));
}

}  // namespace
