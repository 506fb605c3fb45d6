/*
 * Runs MakeWatermarkPattern over four colours and compares the 16 x 16 one-bit tile it returns. A
 * clear bit selects palette entry 0, the ink, and a set bit entry 1, which is white in each case.
 * The lowest colour component sets how many pixels are inked, and the ink is the colour with its
 * components pushed to 0 or 255.
 */
#include "engine/driver/MakeWatermarkPattern.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GPaletteTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct Rgba {
    uint8_t red, green, blue, alpha;
    bool operator==(const Rgba&) const = default;
};

Rgba entryOf(const GBitmap& bitmap, uint32_t index)
{
    GRGBColor rgb;
    bitmap.palette()->at(index)->toRGB(rgb);
    return {rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()};
}

std::vector<uint8_t> allBytes(uint8_t value) { return std::vector<uint8_t>(32, value); }

// All set but the pixels at (row, column).
std::vector<uint8_t> setBut(std::initializer_list<std::array<int, 2>> cleared)
{
    // Rows are two bytes wide with the leftmost pixel in the high bit: (12, 9) is byte 12 * 2 + 1
    // = 25 with mask 0x40, which leaves 0xBF there.
    auto bytes = allBytes(0xFF);
    for (const auto& [row, column] : cleared)
        bytes[row * 2 + column / 8] &= static_cast<uint8_t>(~(0x80 >> (column % 8)));
    return bytes;
}

TEST(MakeWatermarkPatternTest, DithersTheLightestComponentOverTheSaturatedColour)
{
    // The level is 255 less the lowest component, so light green with 100 gives 155.
    const struct {
        const char* name;
        GRGBColor color;
        std::vector<uint8_t> bits;  // the leading rows' bytes
        Rgba ink;
    } cases[] = {
        // Level 255: every threshold is at or below it.
        {"red", GRGBColor(255, 0, 0, 255), allBytes(0x00), {255, 0, 0, 255}},
        // Level 0: no threshold is 0.
        {"white", GRGBColor(255, 255, 255, 255), allBytes(0xFF), {255, 255, 255, 255}},
        // Level 1: only the three thresholds of 1.
        {"nearly white", GRGBColor(255, 255, 254, 255), setBut({{4, 1}, {12, 1}, {12, 9}}), {255, 255, 0, 255}},
        // Level 155; a component below 255 inks as 0, whatever its value.
        {"light green", GRGBColor(100, 255, 100, 0), {0xF0, 0xF0, 0x60, 0x60}, {0, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap pattern = MakeWatermarkPattern(c.color);
        ASSERT_FALSE(pattern.isNull());
        GRect bounds;
        pattern.bounds(bounds);
        EXPECT_EQ(bounds, GRect(0, 0, 16, 16));
        EXPECT_EQ(pattern.bitsPerPixel(), 1);
        ASSERT_EQ(pattern.dataSize(), 32u);
        // Only as many bytes as the case lists are compared; light green checks two rows of the
        // sixteen.
        EXPECT_EQ(std::vector<uint8_t>(pattern.data(), pattern.data() + c.bits.size()), c.bits);
        ASSERT_EQ(pattern.palette()->entries(), 2u);
        EXPECT_EQ(entryOf(pattern, 0), c.ink);
        EXPECT_EQ(entryOf(pattern, 1), (Rgba {255, 255, 255, 255}));
    }
}

}  // namespace
