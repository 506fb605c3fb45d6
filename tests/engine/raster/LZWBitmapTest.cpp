/*
 * Checks that ExpandLZWBitmap turns LZW data into an uncompressed bitmap with the same bounds,
 * depth and an equivalent palette, and that a refused input leaves the result as it was. The data
 * is a four-byte length, low byte first, followed by the codes. The helpers set that length apart
 * from the codes and from the fixed 2 x 1 shape, so a test can make the three disagree.
 */
#include "engine/raster/LZWBitmap.h"

#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GPaletteTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A 2 x 1 bitmap of 8 bits per pixel holding `data` with the given
// compression and the default two-entry palette.
GBitmap lzwBitmapOf(const std::vector<uint8_t>& data, int32_t compression = eCompression_LZW)
{
    GBitmapDescription description;
    description.owned = 1;
    // At least one byte is allocated even for empty data, while dataSize keeps the true count.
    description.data = new uint8_t[std::max<size_t>(data.size(), 1)];
    std::copy(data.begin(), data.end(), description.data);
    description.dataSize = static_cast<uint32_t>(data.size());
    description.bounds = GRect(0, 0, 2, 1);
    description.bitsPerPixel = 8;
    description.compression = compression;
    description.palette = new GPaletteTable;
    return GBitmap(description);
}

// Nine-bit codes, most significant bit first: 1, 2, end of data.
const std::vector<uint8_t> kLzwOneTwo = {0x00, 0x80, 0xA0, 0x00};
// 1, end of data.
const std::vector<uint8_t> kLzwOne = {0x00, 0xC0, 0x00};

// The length is written as given, not worked out from the codes: 2 becomes 02 00 00 00.
std::vector<uint8_t> lzwWithLength(uint32_t length, const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> data = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
        static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    data.insert(data.end(), codes.begin(), codes.end());
    return data;
}

TEST(LZWBitmapTest, ExpandsIntoAnUncompressedBitmapOfTheSameShape)
{
    const GBitmap compressed = lzwBitmapOf(lzwWithLength(2, kLzwOneTwo));
    GBitmap expanded;
    ASSERT_TRUE(ExpandLZWBitmap(compressed, expanded));
    ASSERT_FALSE(expanded.isNull());
    EXPECT_FALSE(expanded.isCompressed());
    GRect bounds;
    expanded.bounds(bounds);
    EXPECT_EQ(bounds, GRect(0, 0, 2, 1));
    EXPECT_EQ(expanded.bitsPerPixel(), 8);
    // Two pixels of 8 bits take 2 bytes, so neither the length word nor row padding is counted.
    ASSERT_EQ(expanded.dataSize(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(expanded.data(), expanded.data() + 2), (std::vector<uint8_t> {1, 2}));
    // The palette is a copy: the compressed bitmap keeps its own.
    ASSERT_NE(expanded.palette(), nullptr);
    EXPECT_NE(expanded.palette(), compressed.palette());
    EXPECT_TRUE(expanded.palette()->isEquivalent(compressed.palette()));

    // Codes that end early leave the rest zero.
    ASSERT_TRUE(ExpandLZWBitmap(lzwBitmapOf(lzwWithLength(2, kLzwOne)), expanded));
    EXPECT_EQ(std::vector<uint8_t>(expanded.data(), expanded.data() + 2), (std::vector<uint8_t> {1, 0}));
}

TEST(LZWBitmapTest, RefusesWhatItCannotExpandAndLeavesTheResultAlone)
{
    // The rows hold 2 bytes, so 3 is the smallest length that is too long. In the case without an
    // end code, 16 bits hold the code 1 and 7 bits of the next. In the last case the codes yield
    // two bytes for a length of 1.
    const struct {
        const char* name;
        GBitmap bitmap;
    } cases[] = {
        {"no body", GBitmap()},
        {"not compressed", lzwBitmapOf({1, 2})},
        {"run-length compressed", lzwBitmapOf(lzwWithLength(2, kLzwOneTwo), eCompression_RLE8)},
        {"shorter than its length word", lzwBitmapOf({2, 0, 0})},
        {"a length of 0", lzwBitmapOf(lzwWithLength(0, kLzwOneTwo))},
        // A length beyond the bitmap's rows is refused before anything is
        // allocated.
        {"a length past the rows", lzwBitmapOf(lzwWithLength(3, kLzwOneTwo))},
        {"a huge length", lzwBitmapOf(lzwWithLength(0xFFFFFFFF, kLzwOneTwo))},
        {"no end code", lzwBitmapOf(lzwWithLength(2, {0x00, 0x80}))},
        {"more bytes than the length", lzwBitmapOf(lzwWithLength(1, kLzwOneTwo))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GBitmap untouched = lzwBitmapOf({7, 7}, eCompression_None);
        // Comparing the body pointer shows that the result was not replaced, even by a bitmap with
        // equal contents.
        const GBitmapImp* body = untouched.body();
        EXPECT_FALSE(ExpandLZWBitmap(c.bitmap, untouched));
        EXPECT_EQ(untouched.body(), body);
    }
}

}  // namespace
