/*
 * Checks a font wrapper that scales another font's measurements and glyph bitmaps by separate x
 * and y factors. PatternFont stands in as the wrapped font and hands out one known 8 x 8 glyph, so
 * expected bitmaps can be worked out by hand. Heights follow the y scale and widths the x scale.
 * The wrapper does not own the wrapped font: the tests keep that on the stack and must let it live
 * longer.
 */
#include "engine/fonts/GScaledFont.h"

#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/raster/GByteBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One row byte per source row of the 8 x 8 test glyph.
constexpr uint8_t kGlyphRows[8] = {0x80, 0x01, 0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x00};

// A bitmap font whose every glyph is the 8 x 8 test glyph (4-byte rows) at
// cell (-1, 7), or no glyph at all; `rowsHeld` shortens the image block.
class PatternFont : public GBitmapFont {
public:
    explicit PatternFont(const GFontRequest& request) : GBitmapFont(request) { }

    // The cell is filled before the check for a glyph, so a missing glyph still reports where it
    // would be. The image is passed to the caller, who has to delete it.
    uint32_t glyphBitmap(uint16_t, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        image = nullptr;
        cell = GGlyphCell {-1, 7, 8, 8, 8};
        if (!hasGlyph) return 0;
        const uint32_t size = 4 * rowsHeld;
        // The parentheses zero the block, which leaves the three padding bytes of each row clear.
        auto* bytes = new uint8_t[size]();
        for (uint32_t row = 0; row < rowsHeld; ++row)
            bytes[row * 4] = kGlyphRows[row];
        image = new GByteBlock(bytes, size, 1);
        return size;
    }

    bool hasGlyph = true;
    // Fewer than 8 makes the image shorter than the height its cell still claims.
    uint32_t rowsHeld = 8;
};

// Several measurements are odd, so that scaling by a half leaves fractions and shows which way
// they are cut.
GFontRequest scaledFontRequest()
{
    GFontRequest request;
    request.fontId = 3;
    request.info.xResolution = 300;
    request.info.yResolution = 600;
    request.info.ascent = 15;
    request.info.internalLeading = -3;
    request.info.externalLeading = 2;
    request.info.emSize = 20;
    request.info.averageCharWidth = 9;
    request.info.maxCharWidth = 17;
    request.info.firstCharacter = 32;
    request.info.lastCharacter = 255;
    request.info.faceName = "Courier";
    return request;
}

std::vector<uint8_t> bytesOf(const GByteBlock* block)
{
    if (block == nullptr || block->data() == nullptr) return {};
    return {block->data(), block->data() + block->size()};
}

// Each axis is treated on its own, and negative zero counts as zero too because the two compare
// equal.
TEST(GScaledFontTest, AZeroScaleCountsAsOne)
{
    PatternFont font(scaledFontRequest());
    const struct {
        float x, y, wantX, wantY;
    } cases[] = {{0.0f, 2.0f, 1.0f, 2.0f}, {-0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, -0.0f, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        GScaledFont scaled(&font, c.x, c.y);
        EXPECT_EQ(scaled.xScale(), c.wantX);
        EXPECT_EQ(scaled.yScale(), c.wantY);
    }
}

TEST(GScaledFontTest, ForwardsTheFontsIdentity)
{
    PatternFont font(scaledFontRequest());
    GScaledFont scaled(&font, 2.0f, 3.0f);
    EXPECT_EQ(scaled.xResolution(), 300);
    EXPECT_EQ(scaled.yResolution(), 600);
    EXPECT_EQ(scaled.firstCharacter(), 32);
    EXPECT_EQ(scaled.lastCharacter(), 255);
    ASSERT_NE(scaled.faceName(), nullptr);
    EXPECT_EQ(*scaled.faceName(), RWCString("Courier"));
    EXPECT_EQ(scaled.downloadedFont(), nullptr);
}

// The em size is 20, so a y scale of 1.5 gives 30; the x scale of 3 has no effect.
TEST(GScaledFontTest, ScaledSizeIsTheEmSizeTimesTheYScale)
{
    PatternFont font(scaledFontRequest());
    EXPECT_EQ(GScaledFont(&font, 3.0f, 1.5f).scaledSize(), 30.0f);
    EXPECT_EQ(GScaledFont(&font, 3.0f, 1.0f).scaledSize(), 20.0f);
    EXPECT_EQ(GScaledFont(&font, 1.0f, 0.25f).scaledSize(), 5.0f);
}

TEST(GScaledFontTest, InfoScalesHeightsByYAndWidthsByXTruncating)
{
    PatternFont font(scaledFontRequest());
    GFontInfo info;
    GScaledFont(&font, 0.5f, 1.5f).info(info);
    EXPECT_EQ(info.ascent, 22);           // 22.5
    EXPECT_EQ(info.internalLeading, -4);  // -4.5, toward zero
    EXPECT_EQ(info.externalLeading, 3);
    EXPECT_EQ(info.emSize, 30);
    EXPECT_EQ(info.averageCharWidth, 4);  // 4.5
    EXPECT_EQ(info.maxCharWidth, 8);      // 8.5
    EXPECT_EQ(info.xResolution, 300);
    EXPECT_EQ(info.faceName, RWCString("Courier"));

    GScaledFont(&font, 1.0f, 1.0f).info(info);
    EXPECT_EQ(info.ascent, 15);
    EXPECT_EQ(info.averageCharWidth, 9);

    // A scale beyond the 16-bit fields stops at their limits.
    GScaledFont(&font, -1e6f, 1e6f).info(info);
    EXPECT_EQ(info.emSize, 32767);
    EXPECT_EQ(info.internalLeading, -32768);
    EXPECT_EQ(info.maxCharWidth, -32768);
}

// One glyph of the font under the given scales: the answer, the image's
// bytes (none without an image) and the cell.
struct ScaledGlyph {
    uint32_t size = 0;
    bool hasImage = false;
    std::vector<uint8_t> bytes;
    GGlyphCell cell;
};

ScaledGlyph scaledGlyph(GFont* font, float xScale, float yScale)
{
    ScaledGlyph glyph;
    GByteBlock* image = reinterpret_cast<GByteBlock*>(&glyph);  // must be replaced or cleared
    // The wrapper is a temporary that is gone after this statement, so the image must not depend
    // on it.
    glyph.size = GScaledFont(font, xScale, yScale).glyphBitmap('A', 0, glyph.cell, image);
    const std::unique_ptr<GByteBlock> owned(image);
    glyph.hasImage = image != nullptr;
    glyph.bytes = bytesOf(image);
    return glyph;
}

void expectCell(const GGlyphCell& cell, int16_t x, int16_t y, int16_t width, int16_t height)
{
    EXPECT_EQ(cell.x, x);
    EXPECT_EQ(cell.y, y);
    EXPECT_EQ(cell.width, width);
    EXPECT_EQ(cell.height, height);
}

// Sixteen pixels fit in one 4-byte row, and 16 rows of 4 bytes make 64. The cell width is 32
// rather than 16 because it is rounded up to the full row.
TEST(GScaledFontTest, DoublingAnEightByEightGlyphGivesSixteenRowsOfFourBytes)
{
    PatternFont font(scaledFontRequest());
    const ScaledGlyph glyph = scaledGlyph(&font, 2.0f, 2.0f);
    EXPECT_EQ(glyph.size, 64u);
    // Every source bit becomes a 2 x 2 square.
    const uint8_t doubled[8][2] = {
        {0xC0, 0x00}, {0x00, 0x03}, {0xFF, 0x00}, {0x00, 0xFF}, {0xCC, 0xCC}, {0x33, 0x33}, {0xFF, 0xFF}, {0x00, 0x00}};
    std::vector<uint8_t> expected;
    for (const auto& row : doubled)
        for (int twice = 0; twice < 2; ++twice)
            expected.insert(expected.end(), {row[0], row[1], 0x00, 0x00});
    EXPECT_EQ(glyph.bytes, expected);
    expectCell(glyph.cell, -2, 14, 32, 16);
}

// The eight columns become 12 and the eight rows 4, so the image is 4 rows of 4 bytes. Source row
// 0x01 has just column 7 set, which covers trunc(10.5) = 10 up to but not including 12, giving
// 0x30 in the second byte. The cell's y of 7 becomes 3.5 and is cut to 3.
TEST(GScaledFontTest, FractionalScalesKeepTheColumnsAndRowsTheirPixelsReach)
{
    PatternFont font(scaledFontRequest());
    const ScaledGlyph glyph = scaledGlyph(&font, 1.5f, 0.5f);
    EXPECT_EQ(glyph.size, 16u);
    // Only odd source rows reach a row of their own at half height; each
    // source column x covers columns trunc(1.5x) up to trunc(1.5(x + 1)).
    const std::vector<uint8_t> expected = {
        0x00, 0x30, 0x00, 0x00,  // 0x01
        0x03, 0xF0, 0x00, 0x00,  // 0x0F
        0x6D, 0xB0, 0x00, 0x00,  // 0x55
        0x00, 0x00, 0x00, 0x00,  // 0x00
    };
    EXPECT_EQ(glyph.bytes, expected);
    expectCell(glyph.cell, -1, 3, 32, 4);  // x: -1.5 toward zero
}

// The y scale of 0 counts as 1, so neither axis scales. The cell width stays 8 instead of being
// rounded up to 32, which shows that the font's own glyph came through.
TEST(GScaledFontTest, UnitScalesHandTheFontsGlyphThrough)
{
    PatternFont font(scaledFontRequest());
    const ScaledGlyph glyph = scaledGlyph(&font, 1.0f, 0.0f);
    EXPECT_EQ(glyph.size, 32u);
    ASSERT_EQ(glyph.bytes.size(), 32u);
    EXPECT_EQ(glyph.bytes[4 * 2], 0xF0);
    expectCell(glyph.cell, -1, 7, 8, 8);
}

TEST(GScaledFontTest, AMissingGlyphStillScalesTheCell)
{
    PatternFont font(scaledFontRequest());
    font.hasGlyph = false;
    const ScaledGlyph glyph = scaledGlyph(&font, 2.0f, 3.0f);
    EXPECT_EQ(glyph.size, 0u);
    EXPECT_FALSE(glyph.hasImage);
    // Width is 8 x 2 = 16, rounded up to 32, and height is 8 x 3 = 24, just as if there were an
    // image.
    expectCell(glyph.cell, -2, 21, 32, 24);
}

// The output keeps the size the cell calls for, 64 bytes. Two source rows fill the first four
// output rows, or 16 bytes, and the rest must be zero instead of being read from beyond the
// source.
TEST(GScaledFontTest, AShortImageIsScaledOnlyAsFarAsItGoes)
{
    PatternFont font(scaledFontRequest());
    font.rowsHeld = 2;
    const ScaledGlyph glyph = scaledGlyph(&font, 2.0f, 2.0f);
    EXPECT_EQ(glyph.size, 64u);
    ASSERT_EQ(glyph.bytes.size(), 64u);
    EXPECT_EQ(glyph.bytes[0], 0xC0);
    // Output row 3 is the second copy of source row 1, whose lowest bit doubles to 0x03 in the
    // second byte.
    EXPECT_EQ(glyph.bytes[3 * 4 + 1], 0x03);
    for (size_t i = 16; i < glyph.bytes.size(); ++i)
        EXPECT_EQ(glyph.bytes[i], 0x00) << i;
}

// A null font is allowed: there is no glyph, the size is 0 and the face name is null.
TEST(GScaledFontTest, AFontWithoutBitmapGlyphsHasNone)
{
    const ScaledGlyph glyph = scaledGlyph(nullptr, 2.0f, 2.0f);
    EXPECT_EQ(glyph.size, 0u);
    EXPECT_FALSE(glyph.hasImage);
    GScaledFont scaled(nullptr, 2.0f, 2.0f);
    EXPECT_EQ(scaled.scaledSize(), 0.0f);
    EXPECT_EQ(scaled.faceName(), nullptr);
}

}  // namespace
