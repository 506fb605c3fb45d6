/*
 * Checks how GCustomMediaSize holds a paper size in one of four units and converts it. Conversion
 * goes to the nearest whole number with halves rounded up, whether it is asked for directly,
 * through setUnit or from device dots. Plain setters store what they are given, and equivalence
 * compares two sizes in micrometres, so the unit each one is held in does not matter.
 */
#include "engine/device/GCustomMediaSize.h"

#include <gtest/gtest.h>

namespace {

using Size = GCustomMediaSize::Size;
constexpr int32_t kHundredth = GCustomMediaSize::eUnit_HundredthInch;
constexpr int32_t kMm = GCustomMediaSize::eUnit_Millimetre;
constexpr int32_t kTenThousandth = GCustomMediaSize::eUnit_TenThousandthInch;
constexpr int32_t kMicrometre = GCustomMediaSize::eUnit_Micrometre;

TEST(GCustomMediaSizeTest, ConvertsBetweenUnitsRoundingHalvesUp)
{
    const struct {
        // Plain integers instead of the enum type, so that rows can pass units that do not exist,
        // such as 4 and -1.
        int32_t from, to;
        uint32_t value, expected;
    } cases[] = {
        {kMm, kHundredth, 1, 4},        // 3.937
        {kMm, kTenThousandth, 1, 394},  // 393.70
        {kMm, kMicrometre, 1, 1000},
        {kMicrometre, kTenThousandth, 127, 50},
        {kMicrometre, kTenThousandth, 1, 0},  // 0.39
        {kMicrometre, kTenThousandth, 2, 1},  // 0.787
        {kTenThousandth, kHundredth, 50, 1},  // exactly half
        {kTenThousandth, kHundredth, 49, 0},
        {kHundredth, kMm, 850, 216},   // 215.9
        {kHundredth, kMm, 1100, 279},  // 279.4
        {kHundredth, kTenThousandth, 7, 700},
        {kHundredth, kMicrometre, 3, 762},
        {kMm, kHundredth, 127, 500},
        {kTenThousandth, kMm, 393, 1},        // 0.998
        {kTenThousandth, kMicrometre, 1, 3},  // 2.54
        {kMicrometre, kHundredth, 127, 1},    // 0.5
        {kMicrometre, kMm, 1500, 2},          // 1.5
        {kMicrometre, kMm, 1499, 1},
        {kMm, kTenThousandth, 2, 787},          // 787.40
        {kMicrometre, kTenThousandth, 64, 25},  // 25.197: remainder 25 of 127
        {kMm, kMm, 5, 5},
        {4, kMm, 5, 5},  // unknown units leave the values
        {kMm, -1, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " of " << c.value);
        // Width and height get the same value, so each row checks the rounding on both sides.
        const Size converted = GCustomMediaSize::convert(c.from, c.to, {c.value, c.value});
        EXPECT_EQ(converted.width, c.expected);
        EXPECT_EQ(converted.height, c.expected);
    }
}

TEST(GCustomMediaSizeTest, DeviceValuesAndDots)
{
    // With two resolutions the constructor takes dots and stores the size in the given unit. 5100
    // dots at 600 per inch are 8.5 inches or 215.9 mm, stored as 216; 6600 dots are 279.4 mm,
    // stored as 279.
    const GCustomMediaSize fromDots(0x4000, "Photo", 600, 600, kMm, 5100, 6600, 190);
    EXPECT_EQ(fromDots.unit(), kMm);
    EXPECT_EQ(fromDots.size(), (Size {216, 279}));

    // Without resolutions the values are already in the given unit. 85000 is 8.5 inches, so 5100
    // dots at 600 per inch; 110000 is 11 inches, so 3300 dots at 300.
    const GCustomMediaSize size(0x4000, "Card", kTenThousandth, 85000, 110000, 190);
    EXPECT_EQ(size.sizeInDots(600, 300), (Size {5100, 3300}));
    EXPECT_EQ(size.sizeIn(kTenThousandth), (Size {85000, 110000}));

    // A resolution of 0 gives 0 on that side instead of dividing by it.
    const GCustomMediaSize noDpi(1, "x", 0, 300, kHundredth, 5100, 3000, 190);
    // The height is still converted: 3000 dots at 300 per inch are 10 inches, or 1000 hundredths.
    EXPECT_EQ(noDpi.size(), (Size {0, 1000}));
}

TEST(GCustomMediaSizeTest, SettersStoreUnchangedAndSetUnitConverts)
{
    GCustomMediaSize size(190);
    size.setUnitAndSize(kMm, 210, 297);
    EXPECT_EQ(size.size(), (Size {210, 297}));
    // Changing the unit alone keeps the physical size, so 210 mm becomes 210000 micrometres.
    size.setUnit(kMicrometre);
    EXPECT_EQ(size.size(), (Size {210000, 297000}));
    // Changing the size alone keeps the unit, so these are now 1 and 2 micrometres.
    size.setSize(Size {1, 2});
    EXPECT_EQ(size.unit(), kMicrometre);
    EXPECT_EQ(size.size(), (Size {1, 2}));
}

TEST(GCustomMediaSizeTest, EquivalenceComparesAcrossUnitsInMicrometres)
{
    // 127 mm is exactly 5 inches and 254 mm exactly 10, so the first row below describes the same
    // size without any rounding. In the last row 127001 micrometres would round to 127 mm, so a
    // comparison in millimetres would miss the difference.
    const GCustomMediaSize mm(0x4001, "Card", kMm, 127, 254, 190);
    const struct {
        const char* name;
        GCustomMediaSize other;
        bool equivalent;
    } cases[] = {
        {"same size in 1/10000 inch", GCustomMediaSize(0x4001, "Card", kTenThousandth, 50000, 100000, 190), true},
        {"another name", GCustomMediaSize(0x4001, "card", kMm, 127, 254, 190), false},
        {"another id", GCustomMediaSize(0x4002, "Card", kMm, 127, 254, 190), false},
        {"another key", GCustomMediaSize(0x4001, "Card", kMm, 127, 254, 191), false},
        {"a micrometre off", GCustomMediaSize(0x4001, "Card", kMicrometre, 127001, 254000, 190), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mm.isEquivalent(&c.other), c.equivalent);
        // Asked from both sides, since the answer must not depend on which object's unit comes
        // first.
        EXPECT_EQ(c.other.isEquivalent(&mm), c.equivalent);
    }
}

}  // namespace
