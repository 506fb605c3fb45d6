/*
 * Exercises colour palettes and dither matrices, both in memory and through their stored bytes.
 * Colours go by pointer into a vector, from which a palette makes its own copies. Palettes and
 * matrices are saved to a byte string and restored into default-built objects, which are then
 * compared with the originals. The matrix tests also cover reading by row and cell, lookup in a
 * composite, and hand-made byte strings for an older stored version. Each test builds its own
 * objects, so the tests can run in any order.
 */
#include "engine/foundation/MCompositeIterator.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GGrayColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GPaletteTable.h"
#include "platform/rw/RWBoundsErr.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include "tests/engine/graphics/StoredBytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(PaletteTest, DefaultIsWhiteThenBlackAndCopiesAreDeep)
{
    GPaletteTable palette;
    ASSERT_EQ(palette.entries(), 2u);
    GRGBColor rgb;
    palette.at(0)->toRGB(rgb);
    EXPECT_EQ(rgb.red(), 255);
    palette.at(1)->toRGB(rgb);
    EXPECT_EQ(rgb.red(), 0);
    EXPECT_TRUE(palette.isGrayScale());
    EXPECT_THROW(palette.at(2), RWBoundsErr);

    GPaletteTable& same = palette;
    // Assigning a palette to itself must not lose the entries it is copying from.
    palette = same;
    EXPECT_EQ(palette.entries(), 2u);

    GColorVector colors;
    GRGBColor red(255, 0, 0, 255);
    GGrayColor gray(3, 255);
    colors.append(&red);
    colors.append(&gray);
    GPaletteTable made(colors);
    EXPECT_NE(made.at(0), &red);
    EXPECT_FALSE(made.isGrayScale());
    EXPECT_FALSE(made.isEquivalent(&palette));
    const GPaletteTable copy(made);
    EXPECT_TRUE(copy.isEquivalent(&made));
    // With no entries there is no coloured one, so an empty palette counts as gray scale.
    EXPECT_TRUE(GPaletteTable(GColorVector()).isGrayScale());

    EXPECT_EQ(colors.indexOf(&gray), 1);
    EXPECT_EQ(colors.occurrencesOf(&red), 1u);
    // The vector holds addresses of stack objects, so removal may only hand the pointer back, not
    // delete it.
    EXPECT_EQ(colors.remove(&red), &red);
    EXPECT_EQ(colors.entries(), 1u);
    EXPECT_EQ(colors.removeAll(&gray), 1u);
    EXPECT_EQ(colors.indexOf(&gray), -1);
}

TEST(PaletteTest, StoredPaletteRestoresItsColours)
{
    GColorVector colors;
    GRGBColor red(255, 0, 0, 255);
    GGrayColor gray(3, 200);
    colors.append(&red);
    colors.append(&gray);
    const GPaletteTable palette(colors);
    const std::string bytes = kv::test::savedGuts(palette);
    GPaletteTable back;
    kv::test::restoreGutsFrom(back, bytes);
    ASSERT_EQ(back.entries(), 2u);
    // A default palette also has two entries, so the count alone would not show that anything was
    // restored; this comparison does.
    EXPECT_TRUE(back.isEquivalent(&palette));

    // A count past the stream's end restores nothing and does not crash.
    std::string cut = bytes.substr(0, bytes.size() - 3);
    GPaletteTable partial;
    kv::test::restoreGutsFrom(partial, cut);
    EXPECT_LE(partial.entries(), 2u);
}

TEST(PaletteTest, DitherMatrixCursorAndRotatedRows)
{
    const uint8_t cells[] = {1, 2, 3, 4, 5, 6, 7, 8};
    GDitherMatrix matrix(4, 2, cells, 600, 0);
    uint8_t row[4] = {};
    matrix.copyRow(row, sizeof row, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t> {6, 7, 8, 5}));
    // The column comes first here, while threshold() takes the row first. Starting at column 3 of
    // row 0 gives 4, then the cursor wraps to 1 in the same row.
    matrix.beginRow(3, 0);
    std::vector<uint8_t> walked;
    for (int i = 0; i < 5; ++i)
        walked.push_back(matrix.nextThreshold());
    EXPECT_EQ(walked, (std::vector<uint8_t> {4, 1, 2, 3, 4}));
    EXPECT_EQ(matrix.threshold(1, 2), 7);
    // Row 2 and column 4 lie just outside the matrix. No cell holds 0, so a 0 can only be the
    // out-of-range answer.
    EXPECT_EQ(matrix.threshold(2, 0), 0);
    EXPECT_EQ(matrix.threshold(0, 4), 0);
    uint8_t small[2] = {};
    matrix.copyRow(small, sizeof small, 0, 0);  // the capacity bounds the copy
    EXPECT_EQ(small[1], 2);
    // A width of 260 comes back as 260 - 256 = 4.
    EXPECT_EQ(GDitherMatrix(260, 1, cells, 300, 0).width(), 4);
}

TEST(PaletteTest, FindDitherMatrixTreatsZeroAsWildcard)
{
    const uint8_t cells[] = {9};
    struct Case {
        uint16_t x, y;
        // Zero is a wildcard on either side for bits: the stored 0 matches requests for both 1 and
        // 8.
        uint8_t mode, bits;
        int16_t mode2;
        bool found;
    };
    // The composite holds one matrix stored as (600, 600, 2, 0, 7).
    const Case cases[] = {
        {600, 600, 0, 1, 0, true},
        {600, 600, 2, 8, 7, true},
        {600, 600, 3, 0, 0, false},
        {600, 600, 0, 0, 8, false},
        {600, 300, 0, 0, 0, false},
        {300, 600, 0, 0, 0, false},
    };
    MPersistentComposite composite;
    composite.insert(new GDitherMatrix(1, 1, cells, 600, 600, 2, 0, 7, 0));
    for (const Case& c : cases) {
        GDitherMatrix* found = FindDitherMatrix(c.x, c.y, c.mode, c.bits, c.mode2, MCompositeIterator(&composite));
        EXPECT_EQ(found != nullptr, c.found) << c.x << " " << c.y << " " << int(c.mode) << " " << int(c.bits);
    }
}

TEST(PaletteTest, DitherMatrixStoredFormAndOlderVersions)
{
    const uint8_t cells[] = {1, 2, 3, 4};
    GDitherMatrix matrix(2, 2, cells, 600, 300, 2, 1, 7, 5);
    matrix.setHalftoneDownload(-1);
    const std::string bytes = kv::test::savedGuts(matrix);
    EXPECT_EQ(bytes.size(), size_t(matrix.binaryStoreSize()));
    // Version 3, width, height, four cells, x resolution, extra, y resolution, tags.
    const std::string own(
        "\x03\0\0\0\x02\0\x02\0\x01\x02\x03\x04\x58\x02\xff\xff\xff\xff\x2c\x01\x02\0\x01\0\x07\0", 26);
    // Only the tail is compared; the bytes before it are reused below as the start of the version
    // 1 form.
    EXPECT_EQ(bytes.substr(bytes.size() - own.size()), own);
    GDitherMatrix back;
    kv::test::restoreGutsFrom(back, bytes);
    EXPECT_TRUE(back.isEquivalent(&matrix));

    // Version 1: the table and one resolution, used for both.
    std::string v1 = bytes.substr(0, bytes.size() - own.size());
    v1 += std::string("\x01\0\0\0\x02\0\x02\0\x01\x02\x03\x04\x58\x02", 14);
    GDitherMatrix old;
    kv::test::restoreGutsFrom(old, v1);
    EXPECT_EQ(old.xResolution(), 600);
    EXPECT_EQ(old.yResolution(), 600);
    EXPECT_EQ(old.modeValue(), 0);
    EXPECT_EQ(old.halftoneDownload(), 0);
    EXPECT_EQ(old.threshold(1, 1), 4);

    // A negative width is refused.
    std::string bad = v1;
    // The version 1 tail is 14 bytes with the width at offsets 4 and 5, that is 10 and 9 bytes
    // from the end; two 0xFF bytes make it -1.
    bad[bad.size() - 10] = '\xff';
    bad[bad.size() - 9] = '\xff';
    GDitherMatrix refused;
    kv::test::restoreGutsFrom(refused, bad);
    EXPECT_EQ(refused.width(), 0);
}

}  // namespace
