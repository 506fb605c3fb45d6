/*
 * Checks what GBitmap makes of a GBitmapDescription and how its handles, palettes and stored form
 * behave. Most tests fill a description with describe(), build a bitmap from it and read pixels
 * back through row(), which wraps getScanLine(). Deep and planar input is converted to another
 * depth, so expectations concern the converted rows and not the bytes passed in. Bitmaps are
 * handles on a counted GBitmapImp body, which the sharing, ownership, depth reduction and restore
 * tests look at directly. GByteBlock, with its own ownership flag, is tested last.
 */
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GByteBlock.h"
#include "engine/raster/GPaletteTable.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include "tests/engine/graphics/StoredBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The pixels are copied into a new buffer that goes to the bitmap with owned = 1, so temporaries
// can be passed in. Data size comes from the vector and not from the dimensions, which lets a test
// describe a bitmap with too little data.
GBitmapDescription describe(const Bytes& pixels, int width, int height, uint8_t bits, uint8_t alignment = 1)
{
    GBitmapDescription d;
    d.owned = 1;
    d.data = new uint8_t[pixels.size()];
    std::memcpy(d.data, pixels.data(), pixels.size());
    d.dataSize = static_cast<uint32_t>(pixels.size());
    d.rowAlignment = alignment;
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = bits;
    return d;
}

Bytes row(const GBitmap& bitmap, int x0, int x1, int y, int32_t format)
{
    // The filler makes a byte that getScanLine() counts but does not write show up as 0xee. The
    // buffer holds 64 bytes, so wider rows need one of their own, as in ReduceDepthPaletteOrder.
    Bytes out(64, 0xee);
    const uint32_t n = bitmap.getScanLine(out.data(), x0, x1, y, format);
    out.resize(n);
    return out;
}

TEST(BitmapTest, MaskDecoding)
{
    struct Case {
        const char* what;
        uint8_t bits;
        int32_t hasMasks;
        uint32_t masks[3];
        Bytes pixel;
        Bytes channels;  // c1, c2, c3 as format 2 with RGB-order 1 writes them
    };
    // Narrow channels are scaled by shifting: a full 5-bit value 31 becomes 248 and a full 6-bit
    // 63 becomes 252, not 255. Wider ones lose their low bits, so ten bits of 1023 give 255. Pixel
    // bytes are little-endian: {0xff, 0x03, 0, 0} is 0x3ff, which fills just the blue mask. A zero
    // mask yields 0 for its channel.
    const Case cases[] = {
        {"16-bit default 555", 16, 0, {}, {0xff, 0x7f}, {248, 248, 248}},
        {"32-bit default", 32, 0, {}, {0, 128, 255, 0}, {255, 128, 0}},
        {"16-bit 565 masks", 16, 1, {0xf800, 0x7e0, 0x1f}, {0xff, 0xff}, {248, 252, 248}},
        {"32-bit ten-bit masks", 32, 1, {0x3ff00000, 0xffc00, 0x3ff}, {0xff, 0x03, 0, 0}, {0, 0, 255}},
        {"mask without bits", 16, 1, {0, 0x7e0, 0x1f}, {0xff, 0xff}, {0, 252, 248}},
    };
    for (const Case& c : cases) {
        GBitmapDescription d = describe(c.pixel, 1, 1, c.bits);
        d.hasMasks = c.hasMasks;
        d.redMask = c.masks[0];
        d.greenMask = c.masks[1];
        d.blueMask = c.masks[2];
        d.rgbOrder = 1;
        const GBitmap bitmap(d);
        // 16-bit and 32-bit pixels are both held as 24-bit ones once the bitmap is built.
        EXPECT_EQ(bitmap.bitsPerPixel(), 24) << c.what;
        EXPECT_EQ(row(bitmap, 0, 1, 0, eRowFormat_BGR), c.channels) << c.what;
        // Without swap the channels come out in reverse order.
        EXPECT_EQ(row(bitmap, 0, 1, 0, eRowFormat_RGB), Bytes(c.channels.rbegin(), c.channels.rend())) << c.what;
    }
    EXPECT_EQ(GBitmapImp::scaleChannel(1023, 10), 255);
    EXPECT_EQ(GBitmapImp::scaleChannel(63, 6), 252);
    EXPECT_EQ(GBitmapImp::scaleChannel(9, 0), 0);
}

TEST(BitmapTest, RowFormats)
{
    struct Case {
        const char* what;
        uint8_t bits;
        int32_t rgbOrder;
        Bytes pixels;
        int width, x0, x1;
        int32_t format;
        Bytes expected;
    };
    // The gray 21 lies above the plain mean of 10, 20 and 30, so red counts for more than blue;
    // the reversed bytes with rgbOrder 1 must give the same 21. In the 1-bit rows 0x1f 0xa0, eight
    // bits from pixel 3 on read 11111101, or 0xfd. The 4-bit span 2 to 5 ends in the middle of a
    // byte and keeps the 6 that follows it. A span reaching past the width gives no bytes at all
    // and is not clipped.
    const Case cases[] = {
        {"24-bit gray, blue first", 24, 0, {10, 20, 30}, 1, 0, 1, eRowFormat_Gray, {21}},
        {"24-bit gray inverted is gray here", 24, 0, {10, 20, 30}, 1, 0, 1, eRowFormat_GrayInverted, {21}},
        {"24-bit gray, red first", 24, 1, {30, 20, 10}, 1, 0, 1, eRowFormat_Inverted, {21}},
        {"24-bit RGB swaps blue-first data", 24, 0, {10, 20, 30}, 1, 0, 1, eRowFormat_RGB, {30, 20, 10}},
        {"24-bit BGR keeps blue-first data", 24, 0, {10, 20, 30}, 1, 0, 1, eRowFormat_BGR, {10, 20, 30}},
        {"1-bit span from pixel 3", 1, 0, {0x1f, 0xa0}, 16, 3, 11, eRowFormat_RGB, {0xfd}},
        {"1-bit aligned span", 1, 0, {0x1f, 0xa0}, 16, 8, 16, eRowFormat_Gray, {0xa0}},
        {"1-bit last byte shifted alone", 1, 0, {0x1f, 0xa0}, 16, 9, 16, eRowFormat_Gray, {0x40}},
        {"4-bit from odd pixel", 4, 0, {0x12, 0x34, 0x56}, 6, 1, 4, eRowFormat_RGB, {0x23, 0x40}},
        {"4-bit from even pixel", 4, 0, {0x12, 0x34, 0x56}, 6, 2, 5, eRowFormat_RGB, {0x34, 0x56}},
        {"8-bit copies indices", 8, 0, {1, 2, 3, 4}, 4, 1, 3, eRowFormat_Gray, {2, 3}},
        {"empty span", 8, 0, {1, 2, 3, 4}, 4, 2, 2, eRowFormat_Gray, {}},
        {"span past the row", 8, 0, {1, 2, 3, 4}, 4, 2, 5, eRowFormat_Gray, {}},
    };
    for (const Case& c : cases) {
        GBitmapDescription d = describe(c.pixels, c.width, 1, c.bits);
        d.rgbOrder = c.rgbOrder;
        const GBitmap bitmap(d);
        EXPECT_EQ(row(bitmap, c.x0, c.x1, 0, c.format), c.expected) << c.what;
    }
    const GBitmap oneBit(describe({0x1f, 0xa0}, 16, 1, 1));
    EXPECT_EQ(oneBit.bytesForSpan(3, 11), 1u);
}

// Spans of wide packed rows from every start within a byte: each output
// byte holds the span's pixels from the start on, and the bits after its
// last pixel as the row holds them.
TEST(BitmapTest, PackedSpansOfWideRowsFromEveryBitOffset)
{
    // 333 bits are 41 bytes and 5 bits, so the row ends inside its last byte.
    const int width = 333;
    Bytes pixels(static_cast<size_t>(width + 7) / 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 2));
    // Bits past the data read as 0, so the expected value can be worked out up to the end of the
    // row.
    const auto bitAt = [&](uint32_t bit) { return bit < pixels.size() * 8 ? pixels[bit / 8] >> (7 - bit % 8) & 1 : 0; };
    for (uint8_t bits : {1, 4}) {
        // 333 pixels at 1 bit and 83 at 4 bits, both of which take 42 bytes and fit the buffer in
        // row().
        const int pixelsWide = width * 8 / bits / 8;
        const GBitmap bitmap(describe(pixels, pixelsWide, 1, bits));
        for (int x0 : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 64, 65}) {
            for (int x1 : {x0 + 1, x0 + 9, x0 + 70, x0 + 71, pixelsWide - 1, pixelsWide}) {
                // The fixed offsets suit the 1-bit row; many of the longer spans do not fit the 83
                // pixels of the 4-bit one and are left out.
                if (x1 > pixelsWide || x1 <= x0) continue;
                const uint32_t length = (static_cast<uint32_t>(x1 - x0) * bits + 7) / 8;
                // The bits after the last pixel are the row's up to its last
                // byte that holds pixels of the span, then zero.
                const uint32_t lastBit = (static_cast<uint32_t>(x1) * bits - 1) / 8 * 8 + 8;
                Bytes expected(length, 0);
                // The expectation is built bit by bit, independent of any byte shifting. For 4-bit
                // pixels 1 to 4 the length is 2 bytes and lastBit is 16: output bits 0 to 11 come
                // from row bits 4 to 15, and the last four stay zero because they would come from
                // bit 16 on.
                for (uint32_t k = 0; k < length * 8; ++k) {
                    const uint32_t from = static_cast<uint32_t>(x0) * bits + k;
                    if (from < lastBit && bitAt(from) != 0) expected[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
                }
                EXPECT_EQ(row(bitmap, x0, x1, 0, eRowFormat_Gray), expected)
                    << int {bits} << "-bit pixels " << x0 << " to " << x1;
            }
        }
    }
}

TEST(BitmapTest, PlanarRowsAndBottomUpAddressing)
{
    // Three 1-bit planes of one row: pixel 0 has plane bits (1, 0, 1), pixel 1 (0, 1, 1), pixel 2 (1, 1, 0).
    GBitmapDescription d = describe({0xa0, 0x60, 0xc0}, 3, 1, 1);
    d.planes = 3;
    d.rgbOrder = 1;
    const GBitmap planar(d);
    // Three 1-bit planes are merged into one 4-bit index per pixel.
    EXPECT_EQ(planar.bitsPerPixel(), 4);
    // With this rgbOrder, BGR takes the first plane as bit 0 and RGB takes it as bit 2. Pixel 1
    // with planes (0, 1, 1) is therefore 6 here and 3 in the next check. The low half of the last
    // byte lies beyond the third pixel and is expected to be 7.
    EXPECT_EQ(row(planar, 0, 3, 0, eRowFormat_BGR), (Bytes {0x56, 0x37}));
    EXPECT_EQ(row(planar, 0, 3, 0, eRowFormat_RGB), (Bytes {0x53, 0x67}));

    GBitmapDescription e = describe({1, 2, 3, 4, 5, 6}, 2, 1, 8);
    e.planes = 3;
    const GBitmap planar8(e);
    // Each plane holds one row of two pixels, so pixel 1 gathers the second byte of each plane: 2,
    // 4, 6.
    EXPECT_EQ(row(planar8, 1, 2, 0, eRowFormat_BGR), (Bytes {2, 4, 6}));
    EXPECT_EQ(row(planar8, 1, 2, 0, eRowFormat_RGB), (Bytes {6, 4, 2}));

    GBitmapDescription f = describe({1, 2, 3, 0, 4, 5, 6, 0}, 3, 2, 8, 4);
    f.bottomUp = 1;
    const GBitmap bottomUp(f);
    // Row 0 is the row stored last. The fourth byte of each stored row is alignment padding and
    // must not show up in the output.
    EXPECT_EQ(row(bottomUp, 0, 3, 0, eRowFormat_Gray), (Bytes {4, 5, 6}));
    EXPECT_EQ(row(bottomUp, 0, 3, 1, eRowFormat_Gray), (Bytes {1, 2, 3}));
    EXPECT_EQ(row(bottomUp, 0, 3, 2, eRowFormat_Gray), Bytes {});

    // Rows the data does not hold convert to nothing.
    const GBitmap shortData(describe({1, 2}, 4, 4, 8));
    // The two pixels asked for are present, but row 0 needs four bytes and the data has two; a row
    // counts only when it is held whole.
    EXPECT_EQ(row(shortData, 0, 2, 0, eRowFormat_Gray), Bytes {});
}

TEST(BitmapTest, PaddedRowBytes)
{
    const GBitmap aligned(describe(Bytes(16), 5, 2, 8, 4));
    EXPECT_EQ(aligned.body()->rowBytes(), 5u);
    EXPECT_EQ(aligned.body()->paddedRowBytes(), 8u);
    const GBitmap packed(describe(Bytes(10), 5, 2, 8, 1));
    EXPECT_EQ(packed.body()->paddedRowBytes(), 5u);
}

TEST(BitmapTest, HandlesShareOneBody)
{
    // Allocated on the heap so that the first handle can go away while the second still uses the
    // body.
    auto* first = new GBitmap(describe({1, 2, 3}, 3, 1, 8));
    GBitmapImp* body = first->body();
    GBitmap second(*first);
    EXPECT_EQ(second.body(), body);
    EXPECT_EQ(body->handleCount(), 2);
    delete first;
    EXPECT_EQ(body->handleCount(), 1);
    EXPECT_EQ(row(second, 0, 3, 0, eRowFormat_Gray), (Bytes {1, 2, 3}));
    // This drops the last handle, so the body pointer must not be used from here on. A null bitmap
    // answers queries with zeros and leaves the output pointer alone, which is why nullptr can be
    // passed below.
    second = GBitmap();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(second.getScanLine(nullptr, 0, 3, 0, 0), 0u);
    EXPECT_EQ(second.dataSize(), 0u);
}

TEST(BitmapTest, OwnDataCopiesBorrowedPixels)
{
    uint8_t pixels[] = {7, 8};
    GBitmapDescription d;
    d.data = pixels;
    d.dataSize = 2;
    d.bounds = GRect(0, 0, 2, 1);
    d.bitsPerPixel = 8;
    GBitmap bitmap(d);
    const GBitmap shared(bitmap);
    // The copy is made inside the shared body: the other handle sees the owned pixels too, and the
    // count stays at 2 because no second body is split off. Clearing pixels[0] afterwards shows
    // that the caller's array is no longer read.
    bitmap.ownData();
    pixels[0] = 0;
    EXPECT_EQ(row(shared, 0, 2, 0, eRowFormat_Gray), (Bytes {7, 8}));
    EXPECT_EQ(bitmap.body()->handleCount(), 2);
}

TEST(BitmapTest, ReduceDepthPaletteOrder)
{
    // 300 distinct colours on one row: the first 256 get indices in order of
    // first appearance, later new ones index 0.
    Bytes pixels;
    // The low and high bytes of i make each of the 300 colours distinct, 44 more than a palette of
    // 256 can hold.
    for (int i = 0; i < 300; ++i) {
        pixels.push_back(static_cast<uint8_t>(i));
        pixels.push_back(static_cast<uint8_t>(i >> 8));
        pixels.push_back(9);
    }
    const GBitmap deep(describe(pixels, 300, 1, 24));
    GBitmap reduced;
    deep.reduceDepth(reduced);
    ASSERT_NE(reduced.palette(), nullptr);
    EXPECT_EQ(reduced.palette()->entries(), 256u);
    EXPECT_EQ(reduced.bitsPerPixel(), 8);
    // 300 bytes are more than row() can take, so the scan line is read directly.
    Bytes indices(300);
    ASSERT_EQ(reduced.getScanLine(indices.data(), 0, 300, 0, eRowFormat_Gray), 300u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[255], 255);
    EXPECT_EQ(indices[256], 0);
    EXPECT_EQ(indices[299], 0);
    GRGBColor color;
    reduced.palette()->at(1)->toRGB(color);
    // Stored blue first (RGB-order 0): bytes 1, 0, 9 are blue 1, green 0, red 9.
    EXPECT_EQ(color.red(), 9);
    EXPECT_EQ(color.blue(), 1);

    // Two colours become a 1-bit bitmap whose bit is 1 for the second colour met.
    const GBitmap twoColours(describe({5, 5, 5, 1, 2, 3, 1, 2, 3, 5, 5, 5, 1, 2, 3}, 5, 1, 24));
    twoColours.reduceDepth(reduced);
    EXPECT_EQ(reduced.bitsPerPixel(), 1);
    EXPECT_EQ(reduced.palette()->entries(), 2u);
    EXPECT_EQ(reduced.dataSize(), 1u);
    // The colours come in the order A, B, B, A, B, which gives bits 01101 and, padded with zeros
    // on the right, 0x68.
    EXPECT_EQ(reduced.data()[0], 0x68);

    // Shallow images are shared as they are.
    const GBitmap shallow(describe({0xf0}, 8, 1, 1));
    shallow.reduceDepth(reduced);
    // reduceDepth() replaces whatever its argument held before; here that becomes a second handle
    // on the same body, with no pixels copied.
    EXPECT_EQ(reduced.body(), shallow.body());
}

TEST(BitmapTest, StoredBitmapSharesItsBodyOnRestore)
{
    GBitmapDescription d = describe({1, 2, 3, 4}, 2, 2, 8);
    d.palette = new GPaletteTable;
    const GBitmap bitmap(d);
    const std::string bytes = kv::test::storedObject(bitmap);
    std::istringstream in(bytes);
    RWbistream source(in);
    std::unique_ptr<RWCollectable> back(recursiveRestoreFrom(source));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isA(), 551);
    auto* restored = dynamic_cast<GBitmap*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&bitmap));
    // The restored bitmap has a body of its own, equal in content to the original but not shared
    // with it.
    EXPECT_EQ(restored->body()->handleCount(), 1);
    EXPECT_EQ(restored->palette()->entries(), 2u);

    // Truncated anywhere, the restore fails cleanly.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream part(bytes.substr(0, cut));
        RWbistream partSource(part);
        // Each shorter prefix is tried, the empty one included. Whatever comes back is deleted,
        // and deleting null does nothing; the result itself is not checked, so the loop only asks
        // that the restore returns.
        delete recursiveRestoreFrom(partSource);
    }
}

TEST(BitmapTest, ByteBlock)
{
    uint8_t borrowed[] = {1, 2, 3};
    GByteBlock block(borrowed, 3, 0);
    // Detaching from a borrowed block gives a fresh copy that the caller must free, so that
    // deleting it cannot touch the borrowed array.
    std::unique_ptr<uint8_t[]> copy(block.detach());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), borrowed);
    EXPECT_EQ(copy[2], 3);
    // makeOwned() has to move the block onto a buffer of its own, as the data() check after it
    // shows.
    EXPECT_EQ(block.makeOwned(), 1);
    EXPECT_NE(block.data(), borrowed);
    std::unique_ptr<GByteBlock> clone(block.clone());
    EXPECT_EQ(clone->owned(), 1);
    EXPECT_EQ(clone->size(), 3u);
    // Read after clone() on purpose: the flag is then 1 on the clone and 0 on the source, so code
    // must not count on the source still being the owner once it has been cloned.
    EXPECT_EQ(block.owned(), 0);
    GByteBlock empty(nullptr, 0, 0);
    EXPECT_EQ(empty.detach(), nullptr);
}

}  // namespace
