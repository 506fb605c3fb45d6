/*
 * Checks that font information starts unscaled, copies as an independent value, also inside a
 * request, and splits the vertical mark from a platform face name.
 */
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(GFontInfoTest, UnstretchedByDefaultAndCopiedAsAValue)
{
    GFontInfo info;
    EXPECT_EQ(info.xScale, 1.0f);
    EXPECT_EQ(info.yScale, 1.0f);
    GFontInfo copy = info;
    EXPECT_EQ(copy.faceName.length(), 0u);
    // An empty name still has a buffer that can be read, so callers need no null check.
    ASSERT_NE(copy.faceName.data(), nullptr);
    copy.faceName = "Courier";
    copy.weight = 700;
    EXPECT_EQ(info.faceName.length(), 0u);
    EXPECT_EQ(info.weight, 0);

    GFontRequest request;
    request.info = copy;
    request.info.faceName = "Times";
    EXPECT_EQ(std::string(copy.faceName.data()), "Courier");
}

// Only a leading at sign counts: "@" alone gives an empty name marked vertical, while "A@B" is
// kept whole.
TEST(GFontInfoTest, VerticalFacesLoseTheirAtSign)
{
    const struct {
        const char* platformName;
        const char* faceName;
        int32_t isVertical;
    } cases[] = {
        {"@Kvsong", "Kvsong", 1},
        {"Kvsong", "Kvsong", 0},
        {"@", "", 1},
        {"", "", 0},
        {"A@B", "A@B", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platformName);
        GFontInfo info;
        info.setPlatformFaceName(c.platformName);
        EXPECT_EQ(std::string(info.faceName.data()), c.faceName);
        EXPECT_EQ(info.isVertical, c.isVertical);
    }
}

}  // namespace
