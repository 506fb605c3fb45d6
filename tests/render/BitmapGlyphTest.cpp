/*
 * Checks the driver's bitmap glyph store against glyph bits read straight from the simulated
 * engine. The fixture opens a font and takes its key; each store request names the font by that
 * key, not by the object. The tests cover a first request that needs the engine, a repeat served
 * from the store, a failed temporary bitmap and a key with no font behind it. Image blocks handed
 * back by the store belong to the caller, so the tests delete them.
 */
#include "engine/raster/GByteBlock.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/EngineObjects.h"
#include "render/winnt/GBitmapFontManagerNT40.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/GFontMetricsNT40.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The driver's glyph store over a DejaVu font object of the simulated
// engine, filed under its key.
class BitmapGlyphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        font = kv::gdi::openFont("DejaVuSans.ttf", 16, 600, &problem);
        ASSERT_TRUE(font) << problem;
        id = static_cast<int32_t>(GFontKeyTableNT::keyOf(font.get()));
    }
    // The key table outlives a single test, so it is emptied here to keep keys of destroyed fonts
    // out of the next one.
    void TearDown() override { GFontKeyTableNT::clear(); }

    // The engine's own glyph bits, for comparison.
    GLYPHBITS engineBits(HGLYPH glyph, std::vector<uint8_t>& rows)
    {
        void* data = nullptr;
        EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &glyph, &data), 1u);
        const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
        // Engine rows are padded to whole bytes only: a 9 x 12 glyph has (9 + 7) / 8 = 2 bytes a
        // row, 24 in all.
        rows.assign(bits->aj, bits->aj + (bits->sizlBitmap.cx + 7) / 8 * bits->sizlBitmap.cy);
        // The returned copy is good for its size and origin only; the variable-length bits that
        // follow the header are in rows.
        return *bits;
    }

    std::unique_ptr<kv::gdi::Font> font;
    int32_t id = 0;
    GBitmapFontManagerNT40 store;
};

TEST_F(BitmapGlyphTest, RowsArePaddedTo32BitsAndServedFromTheStoreTheSecondTime)
{
    const auto glyph = static_cast<uint16_t>(font->glyphIndex(u'W'));
    std::vector<uint8_t> source;
    const GLYPHBITS bits = engineBits(glyph, source);
    const LONG width = bits.sizlBitmap.cx, height = bits.sizlBitmap.cy;
    // Rounds a row up to whole 32-bit words: 9 pixels give 4 bytes, 33 give 8.
    const size_t stride = (width + 31) / 32 * 4;

    GGlyphCell cell;
    GByteBlock* image = nullptr;
    const uint32_t size = store.cacheGlyph(id, glyph, 0, 1, GAngle(), 16, 1.0f, 1.0f, cell, image, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, stride * height);
    // The cell's width counts the padding, while pixelWidth keeps the glyph's own: 32 against 9
    // for a 9-pixel glyph.
    EXPECT_EQ(cell.width, static_cast<int16_t>(stride * 8));
    EXPECT_EQ(cell.height, height);
    EXPECT_EQ(cell.pixelWidth, width);
    EXPECT_EQ(cell.x, bits.ptlOrigin.x);
    // The vertical origin changes sign between the engine's glyph and the cell.
    EXPECT_EQ(cell.y, -bits.ptlOrigin.y);
    const size_t sourceRow = (width + 7) / 8;
    for (LONG y = 0; y < height; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(std::memcmp(image->data() + y * stride, source.data() + y * sourceRow, sourceRow), 0);
        for (size_t pad = sourceRow; pad < stride; ++pad)
            EXPECT_EQ(image->data()[y * stride + pad], 0);
    }
    delete image;

    // The store answers without the engine once the font object is gone.
    GFontKeyTableNT::forget(font.get());
    GGlyphCell again;
    // The key no longer leads to a font, so an equal size here can only come from what the first
    // call stored.
    ASSERT_EQ(store.cacheGlyph(id, glyph, 0, 1, GAngle(), 16, 1.0f, 1.0f, again, image, 0), size);
    EXPECT_EQ(again.width, cell.width);
    EXPECT_EQ(again.height, cell.height);
    delete image;
    EXPECT_EQ(store.queryGlyphCell(id, glyph, GAngle(), again), 1);
}

TEST_F(BitmapGlyphTest, ANineByTwelveGlyphTakes48Bytes)
{
    // Find a glyph of 9 x 12 pixels among the font's sizes.
    for (LONG size = 8; size < 40; ++size) {
        std::string problem;
        font = kv::gdi::openFont("DejaVuSans.ttf", size, 600, &problem);
        ASSERT_TRUE(font) << problem;
        // Replacing the font destroys the one SetUp opened, so the fixture's id no longer fits and
        // each size needs its own key.
        const int32_t fontId = static_cast<int32_t>(GFontKeyTableNT::keyOf(font.get()));
        for (char16_t c = u'A'; c <= u'z'; ++c) {
            std::vector<uint8_t> rows;
            const auto glyph = static_cast<uint16_t>(font->glyphIndex(c));
            const GLYPHBITS bits = engineBits(glyph, rows);
            if (bits.sizlBitmap.cx != 9 || bits.sizlBitmap.cy != 12) continue;
            GBitmapFontManagerNT40 fresh;
            GGlyphCell cell;
            GByteBlock* image = nullptr;
            // 9 pixels pad to 32, so 4 bytes by 12 rows make 48, twice the engine's 24.
            EXPECT_EQ(fresh.cacheGlyph(fontId, glyph, 0, 0, GAngle(), size, 1.0f, 1.0f, cell, image, 0), 48u);
            EXPECT_EQ(cell.width, 32);
            delete image;
            return;
        }
    }
    GTEST_SKIP() << "no glyph of 9 x 12 pixels in the sizes tried";
}

// A glyph the engine rendered is kept when the engine has no temporary
// bitmap to give: a failed bitmap used to leave a code the job never sent.
TEST_F(BitmapGlyphTest, AGlyphSurvivesAFailedTemporaryBitmap)
{
    const auto glyph = static_cast<uint16_t>(font->glyphIndex(u'g'));
    GGlyphCell expected;
    GByteBlock* reference = nullptr;
    // The reference comes from a separate store; otherwise the second request would be answered
    // from memory and never meet the failure.
    GBitmapFontManagerNT40 plain;
    const uint32_t size = plain.cacheGlyph(id, glyph, 0, 0, GAngle(), 16, 1.0f, 1.0f, expected, reference, 0);
    ASSERT_NE(size, 0u);
    kv::gdi::EngineControl::reset();
    // Set up only after the reference is rendered, so that the failure falls on the request under
    // test.
    kv::gdi::EngineControl::failAllocation(kv::gdi::AllocKind::eBitmap, 1);
    GGlyphCell cell;
    GByteBlock* image = nullptr;
    ASSERT_EQ(store.cacheGlyph(id, glyph, 0, 0, GAngle(), 16, 1.0f, 1.0f, cell, image, 0), size);
    EXPECT_EQ(cell.width, expected.width);
    EXPECT_EQ(std::memcmp(image->data(), reference->data(), size), 0);
    delete image;
    delete reference;
    kv::gdi::EngineControl::reset();
}

TEST_F(BitmapGlyphTest, WithoutTheFontObjectThereIsNothing)
{
    // Nonzero starting values show that the failed request clears the width and height itself.
    GGlyphCell cell {1, 2, 3, 4, 5};
    GByteBlock* image = nullptr;
    EXPECT_EQ(store.cacheGlyph(id + 32, 5, 0, 1, GAngle(), 16, 1.0f, 1.0f, cell, image, 0), 0u);
    // Even a failure hands back a block, an empty one, which the caller still has to delete.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), 0u);
    EXPECT_EQ(cell.width, 0);
    EXPECT_EQ(cell.height, 0);
    delete image;
    EXPECT_EQ(store.queryGlyphCell(id + 32, 5, GAngle(), cell), 0);
    // The failed request leaves no entry behind.
    EXPECT_EQ(store.glyphCount(), 0u);
}

TEST_F(BitmapGlyphTest, TheMetricsServiceAnswersNothing)
{
    // The key belongs to an open font, so the zeros below are the service's own answer and not the
    // result of a missing font.
    GFontMetricsNT40 metrics;
    int16_t values[4] {};
    int16_t value = 7;
    int32_t position = 0, thickness = 0;
    EXPECT_EQ(metrics.valueRange(id, 0, 3, values), 0);
    EXPECT_EQ(metrics.value(id, u'A', value), 0);
    EXPECT_EQ(metrics.underlinePosition(id, 16, position, thickness), 0);
    EXPECT_EQ(metrics.strikeOutPosition(id, 16, position, thickness), 0);
}

}  // namespace
