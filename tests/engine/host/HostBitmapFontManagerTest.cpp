// The host's glyph store: glyphs rendered from DejaVu Sans for the code in
// its character set, at the orientation, size and scale asked for, and kept
// under all of them.
#include "engine/host/HostBitmapFontManager.h"

#include "engine/foundation/GAngle.h"
#include "engine/raster/GByteBlock.h"
#include "platform/fonts/FontFile.h"
#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::host::HostBitmapFontManager;

// A glyph as the store hands it out.
struct StoreGlyph {
    uint32_t size = 0;
    GGlyphCell cell;
    std::vector<uint8_t> bits;

    bool operator==(const StoreGlyph& other) const
    {
        return size == other.size && cell.x == other.cell.x && cell.y == other.cell.y &&
            cell.width == other.cell.width && cell.height == other.cell.height && bits == other.bits;
    }
};

class HostBitmapFontManagerTest : public kv::test::HostFactoryFixture {
protected:
    static int32_t dejaVu()
    {
        static const int32_t id = kv::fonts::registerFontFile(KV_DEJAVU_SANS);
        return id;
    }

    // The glyph of `code`, stored when `store` is set.
    static StoreGlyph glyph(HostBitmapFontManager& manager, uint16_t code, int32_t characterSet, float degrees = 0.0f,
        int32_t size = 40, float xScale = 1.0f, float yScale = 1.0f, int32_t store = 1)
    {
        StoreGlyph out;
        GByteBlock* image = nullptr;
        out.size = manager.cacheGlyph(
            dejaVu(), code, characterSet, store, GAngle(degrees), size, xScale, yScale, out.cell, image, 0);
        const std::unique_ptr<GByteBlock> owned(image);
        if (owned != nullptr && owned->data() != nullptr) out.bits.assign(owned->data(), owned->data() + owned->size());
        return out;
    }
};

// Set 4 code 0x80 used to draw U+0080 (nothing) instead of the euro.
TEST_F(HostBitmapFontManagerTest, CodesAreTakenInTheirCharacterSet)
{
    ASSERT_NE(dejaVu(), 0);
    HostBitmapFontManager unicode;
    const StoreGlyph euro = glyph(unicode, 0x20AC, 16);
    ASSERT_GT(euro.size, 0u);
    const struct {
        const char* name;
        uint16_t code;
        int32_t characterSet;
    } cases[] = {
        {"Western European 0x80", 0x80, 4},
        {"Central European 0x80", 0x80, 5},
        {"Cyrillic 0x88", 0x88, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostBitmapFontManager store;
        EXPECT_EQ(glyph(store, c.code, c.characterSet), euro);
    }
    // The code of a glyph index is the glyph.
    HostBitmapFontManager byGlyph;
    const uint32_t euroGlyph = kv::fonts::fontFileOf(dejaVu())->charIndex(0x20AC);
    EXPECT_EQ(glyph(byGlyph, static_cast<uint16_t>(euroGlyph), 1), euro);
}

// A 90 degree or twice wide glyph used to come out upright and unscaled,
// and from the store as first rendered.
TEST_F(HostBitmapFontManagerTest, OneStoreKeepsEachRenderingOfACodeApart)
{
    HostBitmapFontManager store;
    // 'l' is tall and narrow.
    const StoreGlyph upright = glyph(store, 'l', 16);
    ASSERT_GT(upright.cell.height, 20);
    const StoreGlyph turned = glyph(store, 'l', 16, 90.0f);
    const StoreGlyph wide = glyph(store, 'l', 16, 0.0f, 40, 3.0f, 1.0f);
    const StoreGlyph tall = glyph(store, 'l', 16, 0.0f, 40, 1.0f, 2.0f);
    const StoreGlyph larger = glyph(store, 'l', 16, 0.0f, 80);
    const StoreGlyph latin1 = glyph(store, 0xE9, 4);
    const StoreGlyph unicodeE9 = glyph(store, 0xE9, 16);

    EXPECT_LT(turned.cell.height, 10);
    EXPECT_GT(turned.cell.pixelWidth, 20);
    EXPECT_GE(wide.cell.pixelWidth, 3 * upright.cell.pixelWidth - 1);
    EXPECT_EQ(wide.cell.height, upright.cell.height);
    EXPECT_GE(tall.cell.height, 2 * upright.cell.height - 1);
    EXPECT_GE(larger.cell.height, 2 * upright.cell.height - 1);
    EXPECT_EQ(latin1, unicodeE9);

    // Asked again, each comes back as it was first rendered.
    EXPECT_EQ(glyph(store, 'l', 16), upright);
    EXPECT_EQ(glyph(store, 'l', 16, 90.0f), turned);
    EXPECT_EQ(glyph(store, 'l', 16, 0.0f, 40, 3.0f, 1.0f), wide);
    EXPECT_EQ(glyph(store, 'l', 16, 0.0f, 40, 1.0f, 2.0f), tall);
    EXPECT_EQ(glyph(store, 'l', 16, 0.0f, 80), larger);

    // The stored form holds the first rendering only; its cell is answered
    // at its own orientation.
    EXPECT_EQ(store.glyphCount(), 2u);
    GGlyphCell cell;
    EXPECT_EQ(store.queryGlyphCell(dejaVu(), 'l', GAngle(0.0f), cell), 1);
    EXPECT_EQ(cell.height, upright.cell.height);
    EXPECT_EQ(store.queryGlyphCell(dejaVu(), 'l', GAngle(90.0f), cell), 0);
}

}  // namespace
