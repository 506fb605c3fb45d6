/*
 * Exercises the stages that carry bitmap rows to an encoder, first alone and then linked into a
 * GBitmapRowPipeline. Rows are pulled: a test asks the last stage for a row, that stage asks its
 * source, and so on back to a bitmap or to a TestRowSource holding fixed rows. A stage needs its
 * source before it is prepared, because prepare can refuse a depth the source delivers; pipePull
 * keeps that order for hand-made chains. Stages remember how far they have read, so a test that
 * needs the same rows twice builds a second stage. The closing tests count live stages to hold the
 * pipeline to its ownership of them, including when its construction throws.
 */
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GBitmapSourceStage.h"
#include "engine/raster/GClipStage.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GDitherStage.h"
#include "engine/raster/GPaletteExpandStage.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GPassThroughStage.h"
#include "engine/raster/GRunLengthStage.h"
#include "engine/raster/GScaleStage.h"

#include "tests/engine/raster/TestRowSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The pixels are copied to a new[] buffer handed over with owned set to 1, so a caller may pass a
// temporary list. Rows lie in the list without padding: a 24-bit bitmap 8 pixels wide takes 24
// bytes a row.
GBitmap pipeBitmap(const Bytes& pixels, int width, int height, uint8_t bits, GPaletteTable* palette = nullptr)
{
    GBitmapDescription d;
    d.owned = 1;
    d.data = new uint8_t[pixels.size()];
    std::memcpy(d.data, pixels.data(), pixels.size());
    d.dataSize = static_cast<uint32_t>(pixels.size());
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = bits;
    d.palette = palette;
    return GBitmap(d);
}

GPaletteTable* pipePalette(std::initializer_list<GRGBColor> colors)
{
    // append is given addresses, so the colours are first copied to a vector that stays in place
    // until the table has been built. The vector must not grow once the first address has been
    // taken.
    std::vector<GRGBColor> kept(colors);
    GColorVector vector;
    for (auto& color : kept)
        vector.append(&color);
    return new GPaletteTable(vector);
}

// The classes of a pipeline's chain, first stage first.
std::vector<std::string> pipeChain(GBitmapRowPipeline& pipeline)
{
    std::vector<std::string> names;
    // The pipeline's own source is the last stage of the chain, so the walk runs from the encoder
    // back to the bitmap, and each name goes in at the front to restore the reading order.
    for (GScanLineStage* stage = pipeline.source(); stage != nullptr; stage = stage->source()) {
        // Applied to the dereferenced pointer, typeid yields the class of the actual stage;
        // applied to the pointer itself it would yield the same pointer type for every stage.
        const auto& type = typeid(*stage);
        std::string name = type.name();
        // Mangled names end in the class name.
        for (const char* known :
            {"GBitmapSourceStage", "GPassThroughStage", "GScaleStage", "GClipStage", "GDitherStage", "GRunLengthStage"})
            if (name.find(known) != std::string::npos) name = known;
        names.insert(names.begin(), name);
    }
    return names;
}

GDitherMatrix pipeMatrix(int width, int height, const Bytes& cells)
{
    return GDitherMatrix(width, height, cells.data(), 600, 0);
}

TEST(BitmapRowPipelineTest, BuildsTheChainTheRequestAsksFor)
{
    using Names = std::vector<std::string>;
    const GDitherMatrix matrix = pipeMatrix(1, 1, {128});
    const GBitmap gray = pipeBitmap(Bytes(8 * 6, 0x80), 8, 6, 8);
    const GBitmap color = pipeBitmap(Bytes(3 * 8 * 6, 0x80), 8, 6, 24);
    // Against the 7 x 6 destination, the first clip cuts into it and the second contains it. The
    // third has the first one's box but keeps what lies outside the box.
    GClipToSingleRectangle inside(GRect(2, 1, 6, 5), GClip::eRegion_Interior, GClip::eRule_EvenOdd, 0);
    GClipToSingleRectangle covering(GRect(-5, -5, 50, 50), GClip::eRegion_Interior, GClip::eRule_EvenOdd, 0);
    GClipToSingleRectangle outside(GRect(2, 1, 6, 5), GClip::eRegion_Exterior, GClip::eRule_EvenOdd, 0);
    const struct {
        const char* name;
        GBitmap bitmap;
        GRect destination;
        GClip* clip;
        int32_t format;
        // Mode 0 scales but adds no dither stage, although a matrix is supplied every time. Mode 1
        // also dithers, except for 24-bit colour rows. Mode 2 compares destination pixels with
        // image bits: 64 x 48 is 3072 against 8 * 6 * 8 = 384, so nothing is added, while 16 x 12
        // is 192 and the image is scaled and dithered.
        int32_t mode;
        // Nonzero puts a pass-through stage in the place of the scaler when the sizes are equal;
        // without it the encoder reads the source directly.
        int32_t force;
        Names chain;
        // The pipeline writes back through request.destination. Both clips with the box (2, 1, 6,
        // 5) leave that box there, even the one that adds no clip stage, and the covering clip
        // leaves the destination as it was.
        GRect after;
    } cases[] = {
        {"same size: source rows go straight to the encoder", gray, GRect(0, 0, 8, 6), nullptr, 0, 0, 0,
            {"GBitmapSourceStage", "GRunLengthStage"}, GRect(0, 0, 8, 6)},
        {"forced at the same size", gray, GRect(0, 0, 8, 6), nullptr, 0, 0, 1,
            {"GBitmapSourceStage", "GPassThroughStage", "GRunLengthStage"}, GRect(0, 0, 8, 6)},
        {"one pixel narrower", gray, GRect(0, 0, 7, 6), nullptr, 0, 0, 0,
            {"GBitmapSourceStage", "GScaleStage", "GRunLengthStage"}, GRect(0, 0, 7, 6)},
        {"narrower with a clip inside", gray, GRect(0, 0, 7, 6), &inside, 0, 0, 0,
            {"GBitmapSourceStage", "GScaleStage", "GClipStage", "GRunLengthStage"}, GRect(2, 1, 6, 5)},
        {"a clip covering the destination drops out", gray, GRect(0, 0, 7, 6), &covering, 0, 0, 0,
            {"GBitmapSourceStage", "GScaleStage", "GRunLengthStage"}, GRect(0, 0, 7, 6)},
        {"a clip keeping the outside drops out", gray, GRect(0, 0, 7, 6), &outside, 0, 0, 0,
            {"GBitmapSourceStage", "GScaleStage", "GRunLengthStage"}, GRect(2, 1, 6, 5)},
        {"24-bit to gray, scaled and dithered", color, GRect(0, 0, 16, 12), nullptr, eRowFormat_Gray, 1, 0,
            {"GBitmapSourceStage", "GScaleStage", "GDitherStage", "GRunLengthStage"}, GRect(0, 0, 16, 12)},
        {"24-bit colour rows are not dithered", color, GRect(0, 0, 16, 12), nullptr, eRowFormat_BGR, 1, 0,
            {"GBitmapSourceStage", "GScaleStage", "GRunLengthStage"}, GRect(0, 0, 16, 12)},
        {"mode 1 at the same size passes through", gray, GRect(0, 0, 8, 6), nullptr, 0, 1, 0,
            {"GBitmapSourceStage", "GPassThroughStage", "GDitherStage", "GRunLengthStage"}, GRect(0, 0, 8, 6)},
        {"mode 2 when the page has more pixels than the image bits", gray, GRect(0, 0, 64, 48), nullptr, 0, 2, 0,
            {"GBitmapSourceStage", "GRunLengthStage"}, GRect(0, 0, 64, 48)},
        {"mode 2 when the image has more bits", gray, GRect(0, 0, 16, 12), nullptr, 0, 2, 0,
            {"GBitmapSourceStage", "GScaleStage", "GDitherStage", "GRunLengthStage"}, GRect(0, 0, 16, 12)},
        {"an unknown mode adds nothing", gray, GRect(0, 0, 4, 3), nullptr, 0, 3, 0,
            {"GBitmapSourceStage", "GRunLengthStage"}, GRect(0, 0, 4, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, since building the pipeline may change the rectangle and the table
        // is const.
        GRect destination = c.destination;
        GBitmapRowRequest request;
        request.sourceRect = GRect(0, 0, 8, 6);
        request.destination = &destination;
        request.clip = c.clip;
        request.bitmap = c.bitmap;
        request.rowFormat = c.format;
        request.scalingMode = c.mode;
        request.ditherMatrix = const_cast<GDitherMatrix*>(&matrix);
        // Allocated afresh for each case because the pipeline takes the final stage over and
        // deletes it with the rest of the chain.
        request.finalStage = new GRunLengthStage(1, 0);
        request.force = c.force;
        GBitmapRowPipeline pipeline(request);
        EXPECT_EQ(pipeChain(pipeline), c.chain);
        EXPECT_EQ(destination, c.after);
    }
}

// Pulls `rows` rows from a chain of `stages` over `source`, the stages
// linked and prepared in order.
std::vector<TestStageRow> pipePull(GScanLineStage& source, std::vector<GScanLineStage*> stages, size_t rows)
{
    // Linking comes before prepare, as a stage looks at its source's depth there. The stages stay
    // the caller's and must outlive the pull. The check is an EXPECT because gtest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    GScanLineStage* end = &source;
    for (GScanLineStage* stage : stages) {
        stage->setSource(end);
        EXPECT_EQ(stage->prepare(), 1);
        end = stage;
    }
    return pullRows(*end, rows, true);
}

TEST(GScaleStageTest, RepeatsRowsWhenEnlargingAndSkipsWhenShrinking)
{
    TestRowSource two(GRect(0, 0, 1, 2), 8, {{{10}, 1}, {{20}, 1}});
    // Output row k takes source row k * 2 / 5, rounded down, which gives 0, 0, 0, 1, 1. The scaler
    // hands on each source row once with a repeat count, 3 and then 2, and numbers it by the first
    // output row it fills, 0 and then 3.
    GScaleStage enlarge(GRect(0, 0, 1, 5));
    const auto rows = pipePull(two, {&enlarge}, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].repeat, 3);
    EXPECT_EQ(rows[0].number, 0);
    EXPECT_EQ(rows[0].bytes, Bytes {10});
    EXPECT_EQ(rows[1].repeat, 2);
    EXPECT_EQ(rows[1].number, 3);
    EXPECT_EQ(rows[1].bytes, Bytes {20});

    TestRowSource five(GRect(0, 0, 1, 5), 8, {{{0}, 1}, {{1}, 1}, {{2}, 1}, {{3}, 1}, {{4}, 1}});
    // Shrinking five rows to two keeps rows 0 and 2, since 1 * 5 / 2 rounds down to 2. Rows 1, 3
    // and 4 do not appear in the output.
    GScaleStage shrink(GRect(0, 0, 1, 2));
    const auto kept = pipePull(five, {&shrink}, 2);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].bytes, Bytes {0});
    EXPECT_EQ(kept[1].bytes, Bytes {2});
    EXPECT_EQ(kept[1].repeat, 1);
}

TEST(GScaleStageTest, ADitherStageExpandsRepeatedRowsIntoNumberedRows)
{
    TestRowSource two(GRect(0, 0, 8, 2), 8, {{Bytes(8, 200), 1}, {Bytes(8, 50), 1}});
    GScaleStage enlarge(GRect(0, 0, 8, 5));
    GDitherMatrix matrix = pipeMatrix(1, 1, {128});
    GDitherStage dither(GRect(0, 0, 8, 5), &matrix);
    // The scaler delivers two rows with repeats 3 and 2. The dither stage has to spread them into
    // five rows numbered 0 to 4, since each output row may meet a different row of the matrix.
    // Gray 200 passes the threshold of 128 and gives 0xFF, and gray 50 gives 0x00.
    const auto rows = pipePull(two, {&enlarge, &dither}, 5);
    ASSERT_EQ(rows.size(), 5u);
    const Bytes expected[] = {{0xFF}, {0xFF}, {0xFF}, {0x00}, {0x00}};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(rows[k].number, static_cast<int16_t>(k));
        EXPECT_EQ(rows[k].repeat, 1);
        EXPECT_EQ(rows[k].bytes, expected[k]) << k;
    }
}

TEST(GScaleStageTest, ResamplesRowsHorizontally)
{
    // When enlarging, source pixel s starts at s * dw / sw rounded down, so the extra copies fall
    // on later pixels: 3 to 7 starts at 0, 2 and 4 and gives widths 2, 2 and 3. Pixels narrower
    // than a byte are packed from the high end with zero padding: 0x40 holds the bits 0, 1, which
    // become 00111 and are stored as 0x38.
    const struct {
        const char* name;
        uint8_t bits;
        int sw;
        int dw;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"8 bits, 2 to 5", 8, 2, 5, {1, 2}, {1, 1, 2, 2, 2}},
        {"8 bits, 4 to 2", 8, 4, 2, {1, 2, 3, 4}, {1, 3}},
        {"24 bits, 2 to 5", 24, 2, 5, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}},
        {"24 bits, 4 to 2", 24, 4, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {1, 1, 1, 2, 2, 2}},
        {"1 bit, 2 to 5", 1, 2, 5, {0x40}, {0x38}},
        {"1 bit, 8 to 4", 1, 8, 4, {0xAA}, {0xF0}},
        {"4 bits, 2 to 5", 4, 2, 5, {0x12}, {0x11, 0x22, 0x20}},
        {"8 bits, 3 to 7", 8, 3, 7, {1, 2, 3}, {1, 1, 2, 2, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRowSource source(GRect(0, 0, static_cast<int16_t>(c.sw), 1), c.bits, {{c.row, 1}});
        GScaleStage scale(GRect(0, 0, static_cast<int16_t>(c.dw), 1));
        const auto rows = pipePull(source, {&scale}, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].bytes, c.expected);
    }
}

TEST(GDitherStageTest, ComparesGrayLevelsWithTheMatrix)
{
    // Threshold 128 everywhere: gray 127 gives 0, gray 128 gives 1.
    GDitherMatrix flat = pipeMatrix(2, 2, {128, 128, 128, 128});
    TestRowSource gray(GRect(0, 0, 10, 1), 8, {{{127, 128, 0, 255, 128, 127, 200, 1, 128, 128}, 1}});
    GDitherStage dither(GRect(0, 0, 10, 1), &flat);
    const auto rows = pipePull(gray, {&dither}, 1);
    ASSERT_EQ(rows.size(), 1u);
    // The first eight pixels compare as 0, 1, 0, 1, 1, 0, 1, 0, which is 0x5A. The last two both
    // pass and fill the top bits of a second byte, 0xC0, with the other six bits zero.
    EXPECT_EQ(rows[0].bytes, (Bytes {0x5A, 0xC0}));
    EXPECT_EQ(dither.bitsPerPixel(), 1);

    // A 1-bit indexed row goes through its palette's gray levels.
    GPaletteTable* palette = pipePalette({GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255)});
    const GBitmap bitmap = pipeBitmap({0xA5}, 8, 1, 1, palette);
    GBitmapSourceStage source(eRowFormat_Gray, GRect(0, 0, 8, 1), bitmap);
    GDitherStage oneBit(GRect(0, 0, 8, 1), &flat);
    const auto bits = pipePull(source, {&oneBit}, 1);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(bits[0].bytes, Bytes {0xA5});

    // A 4-bit row reads both nibbles in place.
    TestRowSource nibbles(GRect(0, 0, 4, 1), 4, {{{0x0F, 0xF0}, 1}});
    // The bytes 0x0F and 0xF0 hold the pixels 0, 15, 15, 0 with the high nibble first. Against the
    // threshold 8 they give 0110, stored as 0x60.
    GDitherMatrix low = pipeMatrix(1, 1, {8});
    GDitherStage fourBit(GRect(0, 0, 4, 1), &low);
    EXPECT_EQ(pipePull(nibbles, {&fourBit}, 1).at(0).bytes, Bytes {0x60});
}

TEST(GDitherStageTest, AMatrixWiderThan64CellsIsUsedWhole)
{
    // The threshold row once held 64 cells whatever the matrix's width.
    Bytes cells(100, 0);
    for (size_t k = 64; k < 100; ++k)
        cells[k] = 255;
    GDitherMatrix wide = pipeMatrix(100, 1, cells);
    ASSERT_EQ(wide.width(), 100);
    TestRowSource gray(GRect(0, 0, 104, 1), 8, {{Bytes(104, 200), 1}});
    GDitherStage dither(GRect(0, 0, 104, 1), &wide);
    const auto rows = pipePull(gray, {&dither}, 1);
    ASSERT_EQ(rows.size(), 1u);
    // Cells 0-63 pass, 64-99 hold back, then the row wraps to cell 0.
    Bytes expected(13, 0);
    std::fill(expected.begin(), expected.begin() + 8, 0xFF);
    // Byte 12 covers pixels 96 to 103: the first four meet cells 96 to 99 and stay 0, and the last
    // four wrap to cells 0 to 3 and pass, giving 0x0F. Bytes 8 to 11 stay 0.
    expected[12] = 0x0F;
    EXPECT_EQ(rows[0].bytes, expected);
}

TEST(GDitherStageTest, PhasesFollowTheSourceOrigin)
{
    // A 2 x 2 matrix tiled from the origin: at left 1 each row starts with
    // the second column, at top -1 the first row uses the matrix's second.
    GDitherMatrix checker = pipeMatrix(2, 2, {0, 255, 255, 0});
    // Gray 100 passes cell 0 and fails cell 255. Row -1 uses the matrix row 255, 0 from its second
    // cell, giving 1010 or 0xA0, and row 0 uses 0, 255 from its second cell, giving 0101 or 0x50.
    // In C++ -1 % 2 is -1, so a plain remainder would not do as a row index here.
    TestRowSource gray(GRect(1, -1, 5, 1), 8, {{Bytes(4, 100), 1}, {Bytes(4, 100), 1}});
    GDitherStage dither(GRect(1, -1, 5, 1), &checker);
    const auto rows = pipePull(gray, {&dither}, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes {0xA0});
    EXPECT_EQ(rows[1].bytes, Bytes {0x50});
}

TEST(GClipStageTest, CutsRowsToTheClipBox)
{
    // 1-bit rows 16 pixels wide; the box keeps columns 3 to 12 of rows 1 and 2.
    GClipToSingleRectangle clip(GRect(3, 1, 13, 3), GClip::eRegion_Interior, GClip::eRule_EvenOdd, 0);
    TestRowSource source(
        GRect(0, 0, 16, 4), 1, {{{0x00, 0x00}, 1}, {{0x1F, 0xFF}, 1}, {{0xE3, 0xC7}, 3}, {{0xFF, 0xFF}, 1}});
    GClipStage stage(&clip);
    const auto rows = pipePull(source, {&stage}, 2);
    ASSERT_EQ(rows.size(), 2u);
    // The row above the box is passed over with a skip in the source instead of being fetched and
    // dropped.
    EXPECT_EQ(source.skipped, 1);
    // Row numbers leaving the stage count from the top of the box, so source row 1 becomes number
    // 0.
    EXPECT_EQ(rows[0].number, 0);
    EXPECT_EQ(rows[0].bytes, (Bytes {0xFF, 0xC0}));
    EXPECT_EQ(rows[1].number, 1);
    // Columns 3 to 12 of 0xE3, 0xC7 read 0001111000, packed as 0x1E, 0x00. Columns 13 to 15 are
    // ones in the source, so this also shows that bits beyond the right edge are cleared.
    EXPECT_EQ(rows[1].bytes, (Bytes {0x1E, 0x00}));
    // Three repeats from row 1 would run past the clipped height of 2.
    EXPECT_EQ(rows[1].repeat, 1);
    GRect bounds;
    stage.bounds(bounds);
    // Unlike the row numbers, the bounds stay in the source's coordinates.
    EXPECT_EQ(bounds, GRect(3, 1, 13, 3));
    // Ten pixels fill only 2 bytes, the length of the rows above. The value is thus the buffer
    // size to provide and not the length of a row.
    EXPECT_EQ(stage.bytesPerRow(), 3u);

    // Whole bytes move without shifting.
    GClipToSingleRectangle byteClip(GRect(1, 0, 3, 1), GClip::eRegion_Interior, GClip::eRule_EvenOdd, 0);
    TestRowSource bytes(GRect(0, 0, 4, 2), 8, {{{1, 2, 3, 4}, 1}});
    GClipStage byteStage(&byteClip);
    EXPECT_EQ(pipePull(bytes, {&byteStage}, 1).at(0).bytes, (Bytes {2, 3}));
}

TEST(GBitmapSourceStageTest, ReadsRowsInTheRowFormat)
{
    GPaletteTable* palette = pipePalette({GRGBColor(10, 20, 30, 255), GRGBColor(200, 100, 50, 255)});
    const GBitmap indexed = pipeBitmap({0x80, 0x40}, 2, 2, 1, palette);
    GBitmapSourceStage inverted(eRowFormat_GrayInverted, GRect(0, 0, 2, 2), indexed);
    ASSERT_NE(inverted.palette(), nullptr);
    GRGBColor first;
    inverted.palette()->at(0)->toRGB(first);
    // Each colour channel becomes 255 minus its value, so 10, 20, 30 turns into 245, 235, 225,
    // while alpha stays 255.
    EXPECT_EQ((Bytes {first.red(), first.green(), first.blue(), first.alpha()}), (Bytes {245, 235, 225, 255}));
    GBitmapSourceStage plain(eRowFormat_Gray, GRect(0, 0, 2, 2), indexed);
    // Without inversion the stage hands out the bitmap's own palette, the same pointer and not an
    // equal table.
    EXPECT_EQ(plain.palette(), indexed.palette());

    const GBitmap color = pipeBitmap({10, 20, 30, 40, 50, 60}, 2, 1, 24);
    GBitmapSourceStage gray(eRowFormat_GrayInverted, GRect(0, 0, 2, 1), color);
    EXPECT_EQ(gray.bitsPerPixel(), 8);
    EXPECT_EQ(gray.palette(), nullptr);
    // Asking for four rows of a one-row image also checks that the source ends by itself.
    const auto rows = pullRows(gray, 4);
    ASSERT_EQ(rows.size(), 1u);
    // Gray of (30, 20, 10) is 21, of (60, 50, 40) 51; format 1 inverts them.
    EXPECT_EQ(rows[0].bytes, (Bytes {255 - 21, 255 - 51}));

    // The rectangle covers two of the bitmap's four pixels, so two bytes are expected: 255 - 1 and
    // 255 - 2.
    GBitmapSourceStage bgr(eRowFormat_Inverted, GRect(0, 0, 2, 1), pipeBitmap({1, 2, 3, 4}, 4, 1, 8));
    EXPECT_EQ(pullRows(bgr, 4).at(0).bytes, (Bytes {0xFE, 0xFD}));
}

// The source lends the bitmap's own row where the format reads it as it is
// stored, and writes it where it converts it; either way the rows and their
// numbers are those getRow writes. Once it has lent a row it tells where the
// next one lies, and it lends that one there.
TEST(GBitmapSourceStageTest, LendsTheRowsItReadsAsTheyAreStored)
{
    // Three rows of 4 bytes for 32 one-bit pixels, and three rows of 15 bytes for five 24-bit
    // pixels. The odd factors below make the bytes within each buffer all differ, so reading at a
    // wrong row or offset shows in the comparison.
    Bytes oneBit(4 * 3);
    Bytes color(3 * 5 * 3);
    for (size_t i = 0; i < oneBit.size(); ++i)
        oneBit[i] = static_cast<uint8_t>(i * 53 + 7);
    for (size_t i = 0; i < color.size(); ++i)
        color[i] = static_cast<uint8_t>(i * 29 + 3);
    const struct {
        const char* name;
        const Bytes& pixels;
        int width;
        uint8_t bits;
        int32_t bottomUp;
        GRect rect;
        int32_t format;
        // True when the row must point into the bitmap's memory. For 1-bit rows the left edge
        // decides and not the right: pixels 8 to 28 start on a byte and are lent although they end
        // inside one, while a start at pixel 3 needs shifting.
        bool lent;
    } cases[] = {
        {"1-bit rows from a byte", oneBit, 32, 1, 0, GRect(8, 0, 29, 3), eRowFormat_Gray, true},
        {"1-bit rows of a bottom-up bitmap", oneBit, 32, 1, 1, GRect(0, 0, 32, 3), eRowFormat_RGB, true},
        {"1-bit rows from inside a byte", oneBit, 32, 1, 0, GRect(3, 0, 32, 3), eRowFormat_Gray, false},
        {"1-bit rows inverted", oneBit, 32, 1, 0, GRect(0, 0, 32, 3), eRowFormat_Inverted, false},
        {"24-bit rows in their stored order", color, 5, 24, 0, GRect(1, 1, 5, 3), eRowFormat_BGR, true},
        {"24-bit rows swapped", color, 5, 24, 0, GRect(0, 0, 5, 3), eRowFormat_RGB, false},
        {"24-bit rows to gray", color, 5, 24, 0, GRect(0, 0, 5, 3), eRowFormat_Gray, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GBitmapDescription d;
        d.owned = 1;
        d.data = new uint8_t[c.pixels.size()];
        std::memcpy(d.data, c.pixels.data(), c.pixels.size());
        d.dataSize = static_cast<uint32_t>(c.pixels.size());
        d.bounds = GRect(0, 0, static_cast<int16_t>(c.width), 3);
        d.bitsPerPixel = c.bits;
        d.bottomUp = c.bottomUp;
        const GBitmap bitmap(d);
        const uint8_t* const data = bitmap.body()->data();
        // The reference rows come from a stage of their own, since pulling them uses up its
        // position.
        GBitmapSourceStage writer(c.format, c.rect, bitmap);
        const std::vector<TestStageRow> written = pullRows(writer, 8);
        ASSERT_EQ(written.size(), static_cast<size_t>(c.rect.height()));
        // The source itself, and a pass-through in front of it, which
        // lends what its source lends and tells what it tells.
        GBitmapSourceStage source(c.format, c.rect, bitmap);
        // A second source for the pass-through, because the first lender in the loop below reads
        // its source to the end.
        GBitmapSourceStage behind(c.format, c.rect, bitmap);
        GPassThroughStage through(c.rect);
        through.setSource(&behind);
        for (GScanLineStage* lender : {static_cast<GScanLineStage*>(&source), static_cast<GScanLineStage*>(&through)}) {
            SCOPED_TRACE(lender == &source ? "the source" : "through a pass-through");
            Bytes buffer(lender->bytesPerRow());
            EXPECT_EQ(lender->nextLentRow(), nullptr) << "before the first row";
            // One call more than there are rows, so that the last turn sees the end of the data.
            for (size_t n = 0; n <= written.size(); ++n) {
                // Must be read before lendRow, because it tells about the row that the coming call
                // delivers.
                const uint8_t* const told = lender->nextLentRow();
                int16_t number = -1;
                uint32_t length = 0;
                uint8_t repeat = 0;
                uint8_t covered = 0;
                int32_t status = -1;
                // The buffer is for rows the source has to convert; a lent row leaves it unused
                // and the returned pointer leads elsewhere. The result must therefore be read
                // through that pointer and not from the buffer.
                const uint8_t* row = lender->lendRow(buffer.data(), number, length, repeat, covered, status);
                EXPECT_EQ(status, 0);
                // The end is reported as length 0 with status 0, so callers have to test the
                // length and not just the status.
                if (n == written.size()) {
                    EXPECT_EQ(length, 0u) << "after the last row";
                    EXPECT_EQ(lender->nextLentRow(), nullptr) << "after the last row";
                    break;
                }
                EXPECT_EQ(Bytes(row, row + length), written[n].bytes) << "row " << n;
                EXPECT_EQ(number, written[n].number) << "row " << n;
                EXPECT_EQ(repeat, 1);
                EXPECT_EQ(covered, 1);
                const bool inBitmap = row >= data && row + length <= data + c.pixels.size();
                EXPECT_EQ(inBitmap, c.lent) << "row " << n;
                EXPECT_EQ(row == buffer.data(), !c.lent) << "row " << n;
                // The first row is left out, as nothing is told before a row has been lent. Where
                // rows are converted the answer stays null throughout.
                if (n > 0) {
                    EXPECT_EQ(told, c.lent ? row : nullptr) << "row " << n;
                }
            }
        }
    }
}

// A 1-bit page straight from the bitmap into the run-length encoder, as a
// page of text goes: each row's packets are those of the row as stored,
// whether the source lends it (a span from a byte) or shifts it.
TEST(BitmapRowPipelineTest, ABitmapsRowsGoStraightIntoTheEncoderAsTheyAreStored)
{
    const int width = 700;
    const int height = 9;
    const size_t rowBytes = (width + 7) / 8;
    Bytes pixels(rowBytes * height, 0);
    // Stretches of 20 varied bytes alternate with 17 zero bytes, which gives the encoder both
    // literal packets and runs. A row takes 88 bytes, no multiple of 37, so the pattern shifts
    // from row to row.
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 37 < 20) pixels[i] = static_cast<uint8_t>(i * 97 % 251);
    const GBitmap bitmap = pipeBitmap(pixels, width, height, 1);
    for (const int left : {0, 8, 5}) {
        SCOPED_TRACE(testing::Message() << "from pixel " << left);
        // As wide and high as the source rectangle, so no scaler is added and the encoder reads
        // from the bitmap stage itself.
        GRect destination(0, 0, static_cast<int16_t>(width - left), height);
        GBitmapRowRequest request;
        request.sourceRect = GRect(static_cast<int16_t>(left), 0, width, height);
        request.destination = &destination;
        request.bitmap = bitmap;
        request.rowFormat = eRowFormat_Gray;
        request.finalStage = new GRunLengthStage(1, 0);
        GBitmapRowPipeline pipeline(request);
        ASSERT_EQ(pipeChain(pipeline), (std::vector<std::string> {"GBitmapSourceStage", "GRunLengthStage"}));
        const std::vector<TestStageRow> rows = pullRows(pipeline, height + 1);
        ASSERT_EQ(rows.size(), static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            // Whole bytes for the remaining pixels: 700 give 88 bytes, 692 and 695 both give 87.
            Bytes row((static_cast<size_t>(width - left) + 7) / 8);
            ASSERT_EQ(bitmap.getScanLine(row.data(), left, width, y, eRowFormat_Gray), row.size());
            // Sized with room to spare before packing, then cut to the length packBits returns so
            // that the comparison covers the packets alone.
            Bytes packed(row.size() * 2 + 8);
            packed.resize(GRunLengthStage::packBits(row.data(), static_cast<uint32_t>(row.size()), packed.data()));
            EXPECT_EQ(rows[static_cast<size_t>(y)].bytes, packed) << "row " << y;
        }
    }
}

TEST(GBitmapSourceStageTest, SkipsRowsAndEndsAtTheEndRow)
{
    const GBitmap bitmap = pipeBitmap({1, 2, 3, 4}, 1, 4, 8);
    GBitmapSourceStage stage(eRowFormat_Gray, GRect(0, 1, 1, 4), bitmap);
    stage.skipRows(1);
    const auto rows = pullRows(stage, 8);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes, Bytes {3});
    // Numbers count from the top of the rectangle and include skipped rows. The rectangle starts
    // at bitmap row 1, so after one skip the first row delivered is bitmap row 2, value 3, with
    // number 1.
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[1].bytes, Bytes {4});
    GBitmapSourceStage skipped(eRowFormat_Gray, GRect(0, 1, 1, 4), bitmap);
    // Skipping five rows of a three-row rectangle leaves the stage at its end and not beyond it.
    skipped.skipRows(5);
    EXPECT_TRUE(pullRows(skipped, 8).empty());
}

TEST(GPaletteExpandStageTest, ExpandsIndexedRowsToBlueGreenRed)
{
    GPaletteTable* palette = pipePalette({GRGBColor(10, 20, 30, 255), GRGBColor(200, 100, 50, 255)});
    const GBitmap indexed = pipeBitmap({0x40}, 2, 1, 1, palette);
    GBitmapSourceStage source(eRowFormat_Gray, GRect(0, 0, 2, 1), indexed);
    GPaletteExpandStage expand(GRect(0, 0, 2, 1));
    const auto rows = pipePull(source, {&expand}, 1);
    ASSERT_EQ(rows.size(), 1u);
    // The bits of 0x40 select entry 0 and then entry 1, and each entry is written blue first: 10,
    // 20, 30 comes out as 30, 20, 10.
    EXPECT_EQ(rows[0].bytes, (Bytes {30, 20, 10, 50, 100, 200}));
    EXPECT_EQ(expand.bitsPerPixel(), 24);

    TestRowSource colour(GRect(0, 0, 1, 1), 24, {{{1, 2, 3}, 1}});
    GPaletteExpandStage refused(GRect(0, 0, 1, 1));
    refused.setSource(&colour);
    // Rows of 24 bits hold no indices to look up, so prepare answers 0.
    EXPECT_EQ(refused.prepare(), 0);
}

TEST(BitmapRowPipelineTest, SendsAScaledDitheredImageThroughTheEncoder)
{
    // A 2 x 2 gray image doubled to 4 x 4 and dithered at 128: the dark
    // column becomes two 0 bits, the light one two 1 bits, on every row.
    const GBitmap image = pipeBitmap({20, 230, 20, 230}, 2, 2, 8);
    GDitherMatrix matrix = pipeMatrix(1, 1, {128});
    GRect destination(0, 0, 4, 4);
    GBitmapRowRequest request;
    request.sourceRect = GRect(0, 0, 2, 2);
    request.destination = &destination;
    request.bitmap = image;
    request.rowFormat = eRowFormat_Gray;
    request.scalingMode = 1;
    request.ditherMatrix = &matrix;
    request.finalStage = new GRunLengthStage(1, 0);
    GBitmapRowPipeline pipeline(request);
    EXPECT_EQ(pipeline.bitsPerPixel(), 1);
    const auto rows = pullRows(pipeline, 4, true);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k].number, static_cast<int16_t>(k));
        // Each dithered row is the single byte 0011 0000, or 0x30. The encoder puts a count byte
        // in front, which for literals is their number less one, so 0x00 announces one byte.
        EXPECT_EQ(rows[k].bytes, (Bytes {0x00, 0x30})) << k;
    }
}

TEST(BitmapRowPipelineTest, TheSixStageFormLeavesOutStagesThatCannotWork)
{
    TestRowSource* source = new TestRowSource(GRect(0, 0, 2, 1), 24, {{{1, 2, 3, 4, 5, 6}, 1}});
    GDitherMatrix matrix = pipeMatrix(1, 1, {128});
    // The dither stage refuses 24-bit rows and is deleted; the rest link up.
    GBitmapRowPipeline pipeline(source, new GPassThroughStage(GRect(0, 0, 2, 1)), nullptr,
        new GDitherStage(GRect(0, 0, 2, 1), &matrix), nullptr, new GRunLengthStage(1, 0));
    // Only the length is compared, because TestRowSource is not among the names pipeChain
    // shortens. The three are the source, the pass-through and the encoder; the null places add
    // nothing.
    EXPECT_EQ(pipeChain(pipeline).size(), 3u);
    // The count byte 5 announces six literal bytes, which are the source row untouched by any
    // dithering.
    EXPECT_EQ(pullRows(pipeline, 2).at(0).bytes, (Bytes {5, 1, 2, 3, 4, 5, 6}));
}

// A stage that counts the live ones; its prepare can throw, as an allocation
// inside it would when memory runs out.
int gLiveStages = 0;
class CountedStage : public GScanLineStage {
public:
    // Construction and destruction move the count by one each, so a count of 0 after a test means
    // that no stage leaked.
    explicit CountedStage(bool throws = false) : m_throws(throws) { ++gLiveStages; }
    ~CountedStage() override { --gLiveStages; }
    int32_t getRow(uint8_t*, int16_t&, uint32_t& length, uint8_t&, uint8_t&) override
    {
        // Length 0 with status 0 reads as the end of the rows, so pulling from this stage yields
        // nothing.
        length = 0;
        return 0;
    }
    int32_t prepare() override
    {
        if (m_throws) throw std::bad_alloc();
        return 1;
    }

private:
    bool m_throws;
};

// A pipeline whose building throws never reaches its destructor; the stages
// linked before, the one that threw and those still to come used to be lost.
TEST(BitmapRowPipelineTest, AStageThatThrowsWhileTheChainIsBuiltTakesEveryStageWithIt)
{
    gLiveStages = 0;
    // The third stage throws when two are already linked and two more are waiting, so the count
    // covers all three situations at once.
    EXPECT_THROW(GBitmapRowPipeline(new CountedStage, new CountedStage, new CountedStage(true), nullptr,
                     new CountedStage, new CountedStage),
        std::bad_alloc);
    EXPECT_EQ(gLiveStages, 0);

    GRect destination(0, 0, 2, 2);
    GBitmapRowRequest request;
    request.sourceRect = GRect(0, 0, 2, 2);
    request.destination = &destination;
    request.bitmap = pipeBitmap({20, 230, 20, 230}, 2, 2, 8);
    request.finalStage = new CountedStage(true);
    // The braces matter: with parentheses the statement would declare a new pipeline variable
    // named request instead of building one from the request.
    EXPECT_THROW(GBitmapRowPipeline {request}, std::bad_alloc);
    EXPECT_EQ(gLiveStages, 0);

    // The failed construction has already deleted the earlier final stage, so the pointer in the
    // request is stale and must be replaced before the request is used again.
    request.finalStage = new CountedStage;
    {
        GBitmapRowPipeline pipeline(request);
        // Only the final stage is a CountedStage; the stages the pipeline creates for itself do
        // not count. The inner block ends the pipeline's life before the last check.
        EXPECT_EQ(gLiveStages, 1);
    }
    EXPECT_EQ(gLiveStages, 0);
}

}  // namespace
