/*
 * Checks a cache that keeps glyph nodes by 16-bit code, and a bitmap glyph store with the bit work
 * that thickens a glyph. The cache tests insert nodes and look them up again, once after a trip
 * through a file. The store is abstract, so a small subclass supplies one fixed image in place of
 * a renderer. Emboldening is taken in steps: offsets from a size, vectors from an angle, then the
 * smear of the image along them. Image rows are 4 bytes long with the leftmost pixel in the
 * highest bit.
 */
#include "engine/fonts/GBitmapFontManager.h"
#include "engine/fonts/GBitmapGlyphCacheNode.h"
#include "engine/fonts/GGlyphCache.h"
#include "engine/fonts/GGlyphCacheNode.h"
#include "engine/raster/GByteBlock.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The vector's storage ends with this call, so the bytes move to an array from new[] that the
// block owns and frees.
GByteBlock* ownedBlock(std::vector<uint8_t> bytes)
{
    auto* data = new uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    return new GByteBlock(data, static_cast<uint32_t>(bytes.size()), 1);
}

// A store that renders nothing: the engine's side of the glyph store alone.
class PlainStore : public GBitmapFontManager {
public:
    uint32_t cacheGlyph(int32_t, uint16_t code, int32_t, int32_t store, const GAngle&, int32_t, float, float,
        GGlyphCell& cell, GByteBlock*& result, int32_t) override
    {
        // A hit is answered from the store, without making the image again.
        if (findGlyph(code, result, cell) == 1) return result->size();
        cell = GGlyphCell {0, 8, 32, 1, 8};
        result = ownedBlock({0xFF, 0, 0, 0});
        // The caller receives one block and the store keeps a clone, so each side has its own to
        // delete.
        if (store != 0) addGlyph(code, result->clone(), cell);
        return 4;
    }
    // Only looks the code up and makes nothing, so a code that was not cached before answers 0.
    int32_t queryGlyphCell(int32_t, uint16_t code, const GAngle&, GGlyphCell& cell) override
    {
        return glyphCell(code, cell);
    }

private:
    MPersistentObject* newSpecies() const override { return nullptr; }
    MPersistentObject* copy() const override { return nullptr; }
};

bool pixel(const uint8_t* image, uint32_t rowBytes, int x, int y)
{
    // With rows of 4 bytes, x = 9 and y = 1 give byte 1 * 4 + 1 = 5 and the mask 0x80 >> 1 = 0x40.
    return (image[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(GGlyphCacheTest, CodesLandInTheirPages)
{
    GGlyphCache cache;
    cache.insert(65, new GGlyphCacheNode(ownedBlock({1}), nullptr));
    EXPECT_EQ(cache.pageCount(), 1u);
    // 65, 321 and 577 are 256 apart and share the low byte 65. 321 must open a second page and not
    // hit the node of 65, and 577 falls in a page that was not made, where a lookup answers null.
    cache.insert(321, new GGlyphCacheNode(ownedBlock({2}), nullptr));
    EXPECT_EQ(cache.pageCount(), 2u);
    ASSERT_NE(cache.find(321), nullptr);
    EXPECT_EQ(cache.find(321)->dataSize(), 1u);
    EXPECT_EQ(cache.find(66), nullptr);
    EXPECT_EQ(cache.find(577), nullptr);
}

TEST(GGlyphCacheTest, SecondInsertGivesTheOldNodeTheNewMetrics)
{
    GGlyphCache cache;
    cache.insert(7, new GGlyphCacheNode(ownedBlock({1, 2, 3}), nullptr));
    // The first node stays with its 3 bytes of image and takes over the 2 bytes of metrics; the
    // new one-byte image is dropped. The count still rises to 2, as it follows the inserts and not
    // the codes.
    cache.insert(7, new GGlyphCacheNode(ownedBlock({9}), ownedBlock({4, 5})));
    EXPECT_EQ(cache.count(), 2u);
    GGlyphCacheNode* node = cache.find(7);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->dataSize(), 3u);
    EXPECT_EQ(node->metricsSize(), 2u);
    // The block object is the caller's to delete, but its bytes still belong to the node.
    std::unique_ptr<GByteBlock> metrics(node->metrics());
    EXPECT_EQ(metrics->owned(), 0);
    EXPECT_EQ(metrics->data()[1], 5);
}

TEST(GGlyphCacheTest, RestoredCacheHoldsTheSameNodes)
{
    kv::test::TempStateRoot root;
    const std::string file = (root.path() / "cache").string();
    GGlyphCache cache;
    // A negative y shows that the sign survives storing, and 0xFFFF below is the highest code a
    // node can have.
    cache.insert(65, new GBitmapGlyphCacheNode(ownedBlock({1, 2, 3, 4}), GGlyphCell {1, -2, 32, 1, 0}));
    cache.insert(0xFFFF, new GGlyphCacheNode(ownedBlock({7}), ownedBlock({8})));
    {
        // The braces close the file before it is opened for reading, so buffered bytes have
        // reached it.
        RWFile out(file.c_str(), "wb");
        recursiveSaveOn(&cache, out);
    }
    RWFile in(file.c_str(), "rb");
    std::unique_ptr<RWCollectable> read(recursiveRestoreFrom(in));
    auto* restored = dynamic_cast<GGlyphCache*>(read.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&cache));
    EXPECT_EQ(restored->count(), 2u);
    // The node must come back as its own subclass, or its cell would be lost.
    auto* bitmap = dynamic_cast<GBitmapGlyphCacheNode*>(restored->find(65));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->cell().y, -2);
    EXPECT_EQ(restored->find(0xFFFF)->metricsSize(), 1u);
}

TEST(GBitmapFontManagerTest, OffsetsFollowTheSizeValue)
{
    PlainStore store;
    // The offset is at least 1, even for size 0, and the two offsets are equal.
    const struct {
        int32_t size;
        int16_t offset;
    } cases[] = {{100, 2}, {20, 1}, {0, 1}, {1000, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        int16_t q = 0, r = 0;
        store.emboldenOffsets(c.size, q, r);
        EXPECT_EQ(q, c.offset);
        EXPECT_EQ(r, c.offset);
    }
}

TEST(GBitmapFontManagerTest, VectorsFollowTheAngle)
{
    PlainStore store;
    // The first vector has length 2 and the second length 3, a quarter turn ahead. At 90 degrees
    // (2, 0) becomes (0, 2) and (0, 3) becomes (-3, 0).
    const struct {
        float degrees;
        int16_t ax, ay, bx, by;
    } cases[] = {{0, 2, 0, 0, 3}, {90, 0, 2, -3, 0}, {180, -2, 0, 0, -3}, {270, 0, -2, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        GBitmapFontManager::Vector a, b;
        store.emboldenVectors(GAngle(c.degrees), 1.0f, 1.0f, 2, 3, a, b);
        EXPECT_EQ(a.x, c.ax);
        EXPECT_EQ(a.y, c.ay);
        EXPECT_EQ(b.x, c.bx);
        EXPECT_EQ(b.y, c.by);
    }
}

TEST(GBitmapFontManagerTest, EmboldeningGrowsTheGlyphAndMovesTheCell)
{
    PlainStore store;
    // A 10 x 8 glyph with only its bottom-left pixel set.
    auto* image = new uint8_t[32]();
    image[7 * 4] = 0x80;
    GGlyphCell cell {3, 8, 32, 8, 10};
    uint32_t size = 32;
    GByteBlock* result = nullptr;
    // Size 100 gives offsets of 2, as tested above, so 10 x 8 grows to 12 x 10.
    ASSERT_EQ(store.emboldenGlyph(image, 10, 8, GAngle(0.0f), 1.0f, 1.0f, 100, cell, size, result), 1);
    std::unique_ptr<GByteBlock> block(result);
    EXPECT_EQ(size, 40u);  // 12 x 10 in rows of 4 bytes
    EXPECT_EQ(block->size(), 40u);
    EXPECT_EQ(cell.width, 32);
    EXPECT_EQ(cell.height, 10);
    // Smearing to the right leaves the left edge in place, while the top edge rises by 2, from 8
    // to 10.
    EXPECT_EQ(cell.x, 3);
    EXPECT_EQ(cell.y, 10);
    // The pixel, now at row 9, smeared right by 1 and 2 and up by 1 and 2.
    for (int y = 7; y <= 9; ++y)
        for (int x = 0; x <= 2; ++x)
            EXPECT_TRUE(pixel(block->data(), 4, x, y)) << x << "," << y;
    // The pixels just right of and just above the smeared square must stay clear.
    EXPECT_FALSE(pixel(block->data(), 4, 3, 9));
    EXPECT_FALSE(pixel(block->data(), 4, 0, 6));
}

TEST(GBitmapFontManagerTest, LeftAndDownwardVectorsMoveTheImageFirst)
{
    PlainStore store;
    auto* image = new uint8_t[4]();
    image[0] = 0x80;  // one pixel glyph, one row
    GGlyphCell cell {0, 1, 32, 1, 1};
    uint32_t size = 4;
    GByteBlock* result = nullptr;
    // At 180 degrees the vectors point left and down. The pixel is first moved to (1, 0) so that
    // its smear has room at (0, 0) and (1, 1); the cell's x drops to -1 and its top stays at 1.
    ASSERT_EQ(store.emboldenGlyph(image, 1, 1, GAngle(180.0f), 1.0f, 1.0f, 40, cell, size, result), 1);
    std::unique_ptr<GByteBlock> block(result);
    EXPECT_EQ(cell.x, -1);
    EXPECT_EQ(cell.y, 1);
    EXPECT_EQ(cell.height, 2);
    EXPECT_TRUE(pixel(block->data(), 4, 0, 0));
    EXPECT_TRUE(pixel(block->data(), 4, 1, 0));
    EXPECT_TRUE(pixel(block->data(), 4, 1, 1));
}

TEST(GBitmapFontManagerTest, SmearOrsEachStep)
{
    PlainStore store;
    uint8_t source[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    uint8_t destination[8] = {};
    EXPECT_EQ(store.smear(source, destination, 4, 2, 2, 0, 0), 0);
    // 0x80 combined with itself shifted by one and by two gives 0x80 | 0x40 | 0x20 = 0xE0.
    EXPECT_EQ(destination[0], 0xE0);
    EXPECT_EQ(destination[4], 0);

    uint8_t diagonal[8] = {0, 0, 0, 0, 0x80, 0, 0, 0};
    uint8_t into[8] = {};
    EXPECT_EQ(store.smear(diagonal, into, 4, 2, 1, 1, 0), 1);
    // Thickened one bit right first, then moved one right and one up.
    EXPECT_EQ(into[4], 0xC0);
    // 0xC0 moved one bit right is 0x60, in the row above.
    EXPECT_EQ(into[0], 0x60);
}

TEST(GBitmapFontManagerTest, StoreHandsOutBorrowedImagesAndCountsGlyphs)
{
    PlainStore store;
    EXPECT_EQ(store.preloadGlyph(1, 'A', 16, GAngle(), 10, 1.0f, 1.0f, 0), 1);
    // The second call finds the glyph and adds nothing, so the count stays 1.
    EXPECT_EQ(store.preloadGlyph(1, 'A', 16, GAngle(), 10, 1.0f, 1.0f, 0), 1);
    EXPECT_EQ(store.glyphCount(), 1u);
    GByteBlock* image = nullptr;
    GGlyphCell cell;
    ASSERT_EQ(store.findGlyph('A', image, cell), 1);
    std::unique_ptr<GByteBlock> block(image);
    // The image bytes remain the store's, so the store has to outlive this block; it is declared
    // first and destroyed last.
    EXPECT_EQ(block->owned(), 0);
    EXPECT_EQ(block->data()[0], 0xFF);
    EXPECT_EQ(cell.y, 8);
    EXPECT_EQ(store.glyphCell('B', cell), 0);
}

}  // namespace
