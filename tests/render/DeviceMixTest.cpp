#include "engine/graphics/GRasterOperation.h"
#include "render/GDeviceNT.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A mix code holds the foreground mix in its low byte and the background mix
// in the next; each becomes the raster operation of pattern and destination.
TEST(DeviceMixTest, MixCodesBecomeRasterOperationPairs)
{
    struct Case {
        uint32_t mix;
        uint16_t code;
    };
    const Case cases[] = {
        {0x0D0D, 0xF0F0},  // copy pen on both sides
        {0x0B10, 0xAAFF},  // white ink over a background left alone
        {0x0107, 0x005A},  // black background under an XOR of pen and destination
        {0x0000, 0xF0F0},  // no mix at all copies the pen
        {0x1111, 0xF0F0},  // past the last mix too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        const std::unique_ptr<GRasterOperation> operation(GDeviceNT::newRasterOperation(c.mix));
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(operation->code(), c.code);
    }
}

TEST(DeviceMixTest, EveryMixSurvivesTheWayToItsRasterOperationAndBack)
{
    for (uint16_t mix = 1; mix <= 16; ++mix) {
        uint16_t back = 0;
        ASSERT_EQ(GDeviceNT::mixForRop3(0x100u | GDeviceNT::rop3ForMix(mix), back), 1) << mix;
        EXPECT_EQ(back, mix);
    }
    // An operation that reads the source has no mix, and the mix is left.
    uint16_t mix = 7;
    EXPECT_EQ(GDeviceNT::mixForRop3(0xCC, mix), 0);
    EXPECT_EQ(mix, 7);
}

}  // namespace
