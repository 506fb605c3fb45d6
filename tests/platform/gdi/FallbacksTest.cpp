/*
 * Exercises the engine's own drawing routines on small bitmaps: block transfers, fills, strokes,
 * stretches, copies and text. A test usually fills a target with a known colour, makes one drawing
 * call, then reads the pixels back and compares them with a rule worked out on its own from the
 * coordinates. Exact results are demanded where the geometry is exact, and tolerances are used for
 * curves, halftones and glyph ink. The fixture resets EngineControl before each test, since the
 * call log and the armed failures are shared. Paths and surfaces made by hand are released by the
 * test that made them.
 */
#include "tests/platform/gdi/GdiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::test {
namespace {

using namespace kv::gdi;

constexpr ULONG kWhite = 0xFFFFFF;

class GdiFallbackTest : public ::testing::Test {
protected:
    // Failures armed or calls logged by an earlier test would otherwise carry over; the logging
    // test below counts on finding exactly one call.
    void SetUp() override { EngineControl::reset(); }
};

// The value is a pixel in the target's own format, not always a colour: 0 is an index on an 8-bit
// target and black on a 24-bit one. Callers must pass a value that suits the surface they draw on.
BRUSHOBJ solid(ULONG pixel) { return {pixel, nullptr, 0}; }

TEST_F(GdiFallbackTest, EveryRasterOperationCombinesPatternSourceAndDestinationBitwise)
{
    // With pattern 0xF0, source 0xCC and destination 0xAA the result of a
    // raster operation is its own code.
    TestBitmap target(1, 1, BMF_8BPP), source(1, 1, BMF_8BPP);
    source.fill(0xCC);
    // The table maps every index to itself, so the translation cannot disturb the source bits and
    // the result depends on the raster operation alone.
    ULONG identity[256];
    for (ULONG i = 0; i < 256; ++i)
        identity[i] = i;
    XLATEOBJ same {0, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 256, identity};
    for (ULONG rop = 0; rop < 256; ++rop) {
        // The destination is an input of many operations, so it is restored before each one. For
        // example, code 0x5A is pattern XOR destination, and 0xF0 ^ 0xAA is 0x5A again.
        target.fill(0xAA);
        BRUSHOBJ brush = solid(0xF0);
        RECTL rect {0, 0, 1, 1};
        POINTL origin {};
        // The code is given in both bytes, one for where a mask is set and one for where it is
        // clear, so the result does not hang on a choice between them.
        ASSERT_TRUE(EngBitBlt(target.get(), source.get(), nullptr, nullptr, &same, &rect, &origin, nullptr, &brush,
            &origin, rop << 8 | rop));
        EXPECT_EQ(getPixel(target.get(), 0, 0), rop) << std::hex << rop;
    }
}

TEST_F(GdiFallbackTest, SolidFillsLandOnTheSamePixelsInEveryFormatAndRowOrder)
{
    for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP})
        for (FLONG order : {FLONG(BMF_TOPDOWN), FLONG(0)}) {
            SCOPED_TRACE(std::to_string(format) + (order ? " top-down" : " bottom-up"));
            // A width of 9 ends partway through a byte at 1 and 4 bits a pixel, so edge handling
            // inside a byte is exercised as well as whole pixels.
            TestBitmap bitmap(9, 5, format, order);
            ASSERT_TRUE(bitmap.get());
            // Black and white are looked up through the surface's palette because their pixel
            // values differ from format to format.
            Palette palette = surfacePalette(bitmap.get());
            bitmap.fill(pixelOf(palette, format, 0));
            BRUSHOBJ brush = solid(pixelOf(palette, format, kWhite));
            RECTL rect {7, 4, 2, 1};  // given right to left and bottom to top
            // 0xF0 copies the pattern, so no source is needed and null is passed for it.
            ASSERT_TRUE(EngBitBlt(
                bitmap.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, &brush, nullptr, 0xF0F0));
            // The pixels come back top row first whatever the storage order, so one index formula
            // serves both row orders.
            auto pixels = surfaceRgb(bitmap.get());
            for (LONG y = 0; y < 5; ++y)
                for (LONG x = 0; x < 9; ++x) {
                    // Put in order, the rectangle is x from 2 to 7 and y from 1 to 4, with right
                    // and bottom left out: 5 x 3 = 15 white pixels.
                    bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
                    EXPECT_EQ(pixels[size_t(y * 9 + x)], inside ? kWhite : 0u) << x << "," << y;
                }
        }
}

// Builds a closed rectangle from whole-pixel coordinates. Path points are in sixteenths of a
// pixel, hence the shift by 4: 5 becomes 80. The path starts at the top left and runs through
// three corners, and closing the figure supplies the left edge. The caller must release it with
// EngDeletePath.
PATHOBJ* rectanglePath(LONG l, LONG t, LONG r, LONG b)
{
    PATHOBJ* path = EngCreatePath();
    POINTFIX corners[] = {{r << 4, t << 4}, {r << 4, b << 4}, {l << 4, b << 4}};
    PATHOBJ_bMoveTo(path, {l << 4, t << 4});
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
    return path;
}

TEST_F(GdiFallbackTest, PathFillThroughAComplexClipPaintsTheIntersectionExactly)
{
    TestBitmap bitmap(40, 30, BMF_24BPP);
    bitmap.fill(kWhite);
    Clip clip;
    // The two rectangles do not touch, and each cuts the path differently. Of the 30 x 20 path, 15
    // x 10 pixels survive in the first and 10 x 15 in the second, so 300 are painted.
    std::vector<RECTL> region {{0, 0, 20, 15}, {25, 10, 40, 30}};
    setClipRegion(clip, region);
    PATHOBJ* path = rectanglePath(5, 5, 35, 25);
    BRUSHOBJ brush = solid(0x0000FF);
    // 0x0D is the mix that copies the brush, given for both foreground and background.
    ASSERT_TRUE(EngFillPath(bitmap.get(), path, &clip, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    EngDeletePath(path);
    auto pixels = surfaceRgb(bitmap.get());
    for (LONG y = 0; y < 30; ++y)
        for (LONG x = 0; x < 40; ++x) {
            bool inRect = x >= 5 && x < 35 && y >= 5 && y < 25;
            bool inClip = false;
            for (const auto& r : region)
                inClip |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            EXPECT_EQ(pixels[size_t(y * 40 + x)], inRect && inClip ? 0x0000FFu : kWhite) << x << "," << y;
        }
}

TEST_F(GdiFallbackTest, BezierCircleMatchesTheDiscWithinAPixelOfItsEdge)
{
    TestBitmap bitmap(48, 48, BMF_8BPP);
    bitmap.fill(255);
    // k is the usual handle length for drawing a quarter circle as one cubic curve, about 0.5523
    // of the radius.
    const double cx = 24, cy = 24, r = 15, k = 0.5523 * r;
    auto fx = [](double v) { return FIX(std::lround(v * 16)); };
    PATHOBJ* path = EngCreatePath();
    PATHOBJ_bMoveTo(path, {fx(cx + r), fx(cy)});
    // Four quarter arcs of three points each: two handles and an end point. Each arc starts where
    // the last one ended, and the twelfth point is back at the starting point, so closing adds no
    // visible edge.
    POINTFIX curves[] = {{fx(cx + r), fx(cy + k)}, {fx(cx + k), fx(cy + r)}, {fx(cx), fx(cy + r)},
        {fx(cx - k), fx(cy + r)}, {fx(cx - r), fx(cy + k)}, {fx(cx - r), fx(cy)}, {fx(cx - r), fx(cy - k)},
        {fx(cx - k), fx(cy - r)}, {fx(cx), fx(cy - r)}, {fx(cx + k), fx(cy - r)}, {fx(cx + r), fx(cy - k)},
        {fx(cx + r), fx(cy)}};
    PATHOBJ_bPolyBezierTo(path, curves, 12);
    PATHOBJ_bCloseFigure(path);
    BRUSHOBJ brush = solid(0);
    ASSERT_TRUE(EngFillPath(bitmap.get(), path, nullptr, &brush, nullptr, 0x0D0D, FP_WINDINGMODE));
    EngDeletePath(path);
    int inside = 0;
    for (LONG y = 0; y < 48; ++y)
        for (LONG x = 0; x < 48; ++x) {
            double distance = std::hypot(x - cx, y - cy);
            bool black = getPixel(bitmap.get(), x, y) == 0;
            inside += black;
            // Pixels within one pixel of the edge may fall either way through rounding and
            // flattening of the curve, so they are not judged singly.
            if (std::fabs(distance - r) > 1.0) {
                EXPECT_EQ(black, distance < r) << x << "," << y;
            }
        }
    // The total catches a disc that is too large or too small all the way round, which the skipped
    // edge pixels would hide. The area is about 707 pixels and the tolerance is one
    // circumference's worth each way, about 94.
    EXPECT_NEAR(inside, 3.14159 * r * r, 2 * 3.14159 * r);
}

TEST_F(GdiFallbackTest, CosmeticStrokeCoversOneRow)
{
    TestBitmap bitmap(20, 10, BMF_1BPP);
    bitmap.fill(1);
    PATHOBJ* path = EngCreatePath();
    // The line runs from x = 2 to x = 18 on row 5, which is 16 pixels when the end point is left
    // out. The check below asks for at least 16, so drawing the last pixel is also accepted.
    POINTFIX end {18 << 4, 5 << 4};
    PATHOBJ_bMoveTo(path, {2 << 4, 5 << 4});
    PATHOBJ_bPolyLineTo(path, &end, 1);
    LINEATTRS line {};
    // Without the geometric flag the width is read as an integer, so the l member is set and not
    // the floating-point e.
    line.elWidth.l = 1;
    BRUSHOBJ brush = solid(0);
    ASSERT_TRUE(EngStrokePath(bitmap.get(), path, nullptr, nullptr, &brush, nullptr, &line, 0x0D0D));
    EngDeletePath(path);
    for (LONG y = 0; y < 10; ++y) {
        int black = 0;
        for (LONG x = 0; x < 20; ++x)
            black += getPixel(bitmap.get(), x, y) == 0;
        if (y == 5)
            EXPECT_GE(black, 16);
        else
            EXPECT_EQ(black, 0) << y;
    }
}

TEST_F(GdiFallbackTest, StretchScalesFlipsAndHalftonesToOneBit)
{
    TestBitmap source(2, 2, BMF_24BPP);
    setPixel(source.get(), 0, 0, 0xFF0000);
    setPixel(source.get(), 1, 0, 0x00FF00);
    setPixel(source.get(), 0, 1, 0x0000FF);
    setPixel(source.get(), 1, 1, 0xFFFFFF);
    TestBitmap target(4, 4, BMF_24BPP);
    RECTL dest {4, 0, 0, 4};  // right to left: mirrored
    RECTL src {0, 0, 2, 2};
    ASSERT_TRUE(EngStretchBlt(
        target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr, COLORONCOLOR));
    auto pixels = surfaceRgb(target.get());
    // Each source pixel covers a 2 x 2 block, and mirroring puts the source's right column on the
    // left. Pixel 0 therefore shows source (1, 0), pixel 3 shows (0, 0), pixel 15 shows (0, 1) and
    // pixel 12 shows (1, 1).
    EXPECT_EQ(pixels[0], 0x00FF00u);
    EXPECT_EQ(pixels[3], 0xFF0000u);
    EXPECT_EQ(pixels[15], 0x0000FFu);
    EXPECT_EQ(pixels[12], kWhite);

    // 0x80 is about half of 0xFF, so about half of the 256 dots should be white. A set bit counts
    // as 1, which lets the sum of the pixels serve as the number of white dots.
    TestBitmap grey(1, 1, BMF_24BPP);
    grey.fill(0x808080);
    TestBitmap mono(16, 16, BMF_1BPP);
    RECTL all {0, 0, 16, 16};
    RECTL one {0, 0, 1, 1};
    ASSERT_TRUE(EngStretchBlt(
        mono.get(), grey.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &all, &one, nullptr, HALFTONE));
    int white = 0;
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x)
            white += getPixel(mono.get(), x, y);
    EXPECT_NEAR(white, 128, 16) << "a mid grey halftones to about half the dots";
}

// A halftone stretch onto 4, 8 and 24 bits averages the source block each
// pixel covers: a shrink of one white dot in every 2 x 2 gives a quarter
// grey, held as it is where the target can, and on the 16-colour palette
// dithered between black and the mid grey so each cell averages to it.
TEST_F(GdiFallbackTest, HalftoneStretchAveragesOntoDeeperTargets)
{
    TestBitmap source(16, 16, BMF_24BPP);
    // One white pixel in each 2 x 2 block averages to 255 / 4, which is 63.75, or 0x40 when
    // rounded.
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x)
            setPixel(source.get(), x, y, x % 2 == 0 && y % 2 == 0 ? kWhite : 0);
    const struct {
        ULONG format;
        std::vector<ULONG> colours;  // the only colours the target may show
    } cases[] = {
        {BMF_24BPP, {0x404040}},
        {BMF_8BPP, {0x404040}},
        {BMF_4BPP, {0x000000, 0x808080}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.format);
        TestBitmap target(8, 8, each.format);
        RECTL all {0, 0, 8, 8};
        RECTL whole {0, 0, 16, 16};
        ASSERT_TRUE(EngStretchBlt(
            target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &all, &whole, nullptr, HALFTONE));
        // Adding up the low byte is enough because the colours allowed above are greys, with equal
        // channels.
        ULONG sum = 0;
        for (const ULONG pixel : surfaceRgb(target.get())) {
            EXPECT_NE(std::find(each.colours.begin(), each.colours.end(), pixel), each.colours.end())
                << std::hex << pixel;
            sum += pixel & 0xFF;
        }
        // On the 4-bit target this requires exactly 32 of the 64 pixels to be 0x80: 32 * 128 / 64
        // is 64, while 33 of them would already give 66.
        EXPECT_EQ(sum / 64, 0x40u) << "the target averages to the source";
    }
}

// Without a translation, indices go across as they are: a 4-bit run-length
// source gives its own indices on an 8-bit target, not the nearest greys of
// its colours.
TEST_F(GdiFallbackTest, CopyWithoutATranslationKeepsTheIndices)
{
    // Bottom line first: a run of alternating 1 and 2, then a run of 7s.
    static uint8_t data[] = {4, 0x12, 0, 0, 4, 0x77, 0, 0, 0, 1};
    HSURF handle = EngCreateBitmap({4, 2}, sizeof data, BMF_4RLE, 0, data);
    ASSERT_TRUE(handle);
    SURFOBJ* source = EngLockSurface(handle);
    TestBitmap target(4, 2, BMF_8BPP);
    RECTL rect {0, 0, 4, 2};
    POINTL origin {};
    // The null translation is the point of the test: the source's indices must pass unchanged into
    // the wider pixels.
    ASSERT_TRUE(EngCopyBits(target.get(), source, nullptr, nullptr, &rect, &origin));
    std::vector<ULONG> pixels;
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x)
            pixels.push_back(getPixel(target.get(), x, y));
    // Pixels are gathered from the top row down, so the 7s, stored second, come first.
    EXPECT_EQ(pixels, (std::vector<ULONG> {7, 7, 7, 7, 1, 2, 1, 2}));
    // The surface is unlocked before its handle is deleted, as the pointer is not valid beyond
    // that.
    EngUnlockSurface(source);
    EngDeleteSurface(handle);
}

TEST_F(GdiFallbackTest, CopyFromARunLengthSourceExpandsItsRuns)
{
    // Two lines of four pixels, bottom line first: a run of 1s, then 2, 3, 4
    // given literally and a run of one 5.
    static uint8_t data[] = {4, 1, 0, 0, 0, 3, 2, 3, 4, 0, 1, 5, 0, 1};
    // A zero count followed by 3 announces three literal pixels. As their number is odd, a padding
    // byte follows them; a decoder that did not skip it would read the next run from the wrong
    // place.
    HSURF handle = EngCreateBitmap({4, 2}, sizeof data, BMF_8RLE, 0, data);
    ASSERT_TRUE(handle);
    SURFOBJ* source = EngLockSurface(handle);
    TestBitmap target(4, 2, BMF_8BPP);
    RECTL rect {0, 0, 4, 2};
    POINTL origin {};
    ASSERT_TRUE(EngCopyBits(target.get(), source, nullptr, nullptr, &rect, &origin));
    // The top row comes from the second line of the data, 2, 3, 4, 5, which shows both the
    // bottom-up order and that decoding goes on correctly after the literals.
    EXPECT_EQ(getPixel(target.get(), 0, 0), 2u);
    EXPECT_EQ(getPixel(target.get(), 2, 0), 4u);
    EXPECT_EQ(getPixel(target.get(), 3, 0), 5u);
    for (LONG x = 0; x < 4; ++x)
        EXPECT_EQ(getPixel(target.get(), x, 1), 1u);
    EngUnlockSurface(source);
    EngDeleteSurface(handle);
}

TEST_F(GdiFallbackTest, MaskChoosesBetweenTheTwoRasterOperations)
{
    TestBitmap target(8, 1, BMF_8BPP), source(8, 1, BMF_8BPP), mask(8, 1, BMF_1BPP);
    target.fill(10);
    source.fill(20);
    // Even columns get a set mask bit. The odd ones are not written, so the test counts on a new
    // bitmap starting with them clear.
    for (LONG x = 0; x < 8; x += 2)
        setPixel(mask.get(), x, 0, 1);
    RECTL rect {0, 0, 8, 1};
    POINTL origin {};
    // The low byte, 0xCC, applies where the mask is set and copies the source; the high byte,
    // 0xAA, applies where it is clear and keeps the destination. Even columns therefore become 20
    // and odd ones stay 10.
    ASSERT_TRUE(EngBitBlt(
        target.get(), source.get(), mask.get(), nullptr, nullptr, &rect, &origin, &origin, nullptr, nullptr, 0xAACC));
    for (LONG x = 0; x < 8; ++x)
        EXPECT_EQ(getPixel(target.get(), x, 0), x % 2 ? 10u : 20u) << x;
}

TEST_F(GdiFallbackTest, PatternBrushesTileFromTheBrushOrigin)
{
    TestBitmap pattern(2, 2, BMF_24BPP);
    pattern.fill(kWhite);
    setPixel(pattern.get(), 0, 0, 0);
    setPixel(pattern.get(), 1, 1, 0);
    Brush brush;
    // All bits set means that the brush has no solid colour, so the engine must turn to the
    // pattern.
    brush.iSolidColor = 0xFFFFFFFF;
    brush.pattern = static_cast<Surface*>(pattern.get());
    TestBitmap target(6, 4, BMF_24BPP);
    // The origin moves the tile one pixel to the right: target (1, 0) shows pattern (0, 0), which
    // is black, and target (0, 0) wraps round to pattern (1, 0), which is white. A fill that
    // ignored the origin would give the opposite checkerboard.
    POINTL origin {1, 0};
    ASSERT_TRUE(EngPaint(target.get(), nullptr, &brush, &origin, 0x0D0D));
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x)
            EXPECT_EQ(getPixel(target.get(), x, y), ((x - 1) & 1) == (y & 1) ? 0u : kWhite) << x << "," << y;
}

TEST_F(GdiFallbackTest, TextPaintsGlyphsInsideItsBackgroundAndClip)
{
    auto font = openFont("DejaVuSans.ttf", 24, 96);
    ASSERT_TRUE(font);
    auto run = makeString(*font, u"Hi", {5, 30}, true, 0, 0);
    TestBitmap bitmap(60, 40, BMF_24BPP);
    bitmap.fill(kWhite);
    BRUSHOBJ fore = solid(0);
    BRUSHOBJ opaque = solid(0xFFFF00);
    // The string's own background box is used as the opaque rectangle, so everything painted, ink
    // included, must lie inside it.
    RECTL box = run->rclBkGround;
    ASSERT_TRUE(
        EngTextOut(bitmap.get(), run.get(), font.get(), nullptr, nullptr, &box, &fore, &opaque, nullptr, 0x0D0D));
    auto pixels = surfaceRgb(bitmap.get());
    int black = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 60; ++x) {
            bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            ULONG p = pixels[size_t(y * 60 + x)];
            if (!inBox) {
                EXPECT_EQ(p, kWhite) << x << "," << y;
            }
            black += p == 0;
            if (inBox) {
                // Glyph edges must not be blended: a pixel in the box is either full ink or full
                // background.
                EXPECT_TRUE(p == 0 || p == 0xFFFF00) << x << "," << y;
            }
        }
    EXPECT_GT(black, 40);

    // Through a clip of the left half only the left glyph's ink remains.
    bitmap.fill(kWhite);
    Clip clip;
    setClipRegion(clip, {{0, 0, 12, 40}});
    // This run carries no positions and hands out one glyph at a time, so the second half also
    // covers text drawn through enumeration. With no opaque rectangle, ink is all that can change
    // the bitmap.
    auto enumerated = makeString(*font, u"Hi", {5, 30}, false, 1, 0);
    ASSERT_TRUE(EngTextOut(
        bitmap.get(), enumerated.get(), font.get(), &clip, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
    pixels = surfaceRgb(bitmap.get());
    int left = 0;
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 60; ++x) {
            // The clip ends at x = 12, exclusive, so column 12 is the first that must stay white.
            if (x >= 12) {
                EXPECT_EQ(pixels[size_t(y * 60 + x)], kWhite);
            }
            left += x < 12 && pixels[size_t(y * 60 + x)] == 0;
        }
    EXPECT_GT(left, 10);
}

TEST_F(GdiFallbackTest, EveryDrawingCallIsLoggedAndRefusedOnDeviceSurfaces)
{
    TestBitmap bitmap(4, 4, BMF_8BPP);
    BRUSHOBJ brush = solid(1);
    ASSERT_TRUE(EngPaint(bitmap.get(), nullptr, &brush, nullptr, 0x0D0D));
    auto calls = EngineControl::drawingCalls();
    // Creating the bitmap and the brush must not appear in the log; the single paint is its only
    // entry.
    ASSERT_EQ(calls.size(), 1u);
    // Searching backwards from position 0 tests for a prefix, so the entry may go on with further
    // details.
    EXPECT_EQ(calls[0].rfind("EngPaint mix=0x0D0D", 0), 0u) << calls[0];

    // A device surface belongs to a driver and has no bits the engine can draw on, so painting
    // must return FALSE rather than report success.
    HSURF device = EngCreateDeviceSurface(nullptr, {4, 4}, BMF_24BPP);
    SURFOBJ* surface = EngLockSurface(device);
    EXPECT_FALSE(EngPaint(surface, nullptr, &brush, nullptr, 0x0D0D)) << "the engine has no bits of a device surface";
    EngUnlockSurface(surface);
    EngDeleteSurface(device);
}

// Rectangles and pens at the ends of the LONG range: sizes, offsets and
// margins are worked out in 64 bits, so each call draws what it covers of
// the surface instead of wrapping round to nothing or to garbage.
TEST_F(GdiFallbackTest, ExtremeCoordinatesAndWidthsDrawWhatTheyCover)
{
    constexpr LONG kMin = std::numeric_limits<LONG>::min(), kMax = std::numeric_limits<LONG>::max();
    // True when the whole surface shows the one colour; a single stray pixel makes it false.
    const auto every = [](const TestBitmap& bitmap, ULONG colour) {
        const auto pixels = surfaceRgb(bitmap.get());
        return std::all_of(pixels.begin(), pixels.end(), [&](ULONG p) { return p == colour; });
    };

    // A stretch over the whole coordinate range covers the surface.
    TestBitmap red(1, 1, BMF_24BPP);
    red.fill(0xFF0000);
    TestBitmap target(8, 8, BMF_24BPP);
    target.fill(kWhite);
    // The width is 2^32 - 1, which does not fit in a LONG; worked out in 32 bits it would come to
    // -1.
    RECTL everywhere {kMin, kMin, kMax, kMax};
    RECTL one {0, 0, 1, 1};
    ASSERT_TRUE(EngStretchBlt(target.get(), red.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &everywhere, &one,
        nullptr, COLORONCOLOR));
    EXPECT_TRUE(every(target, 0xFF0000));

    // A block transfer whose source would start 2^31 pixels away finds no source.
    target.fill(kWhite);
    // The source origin matches the destination's left edge at -2^31, so target pixel 0 would need
    // source column 2^31, far outside the one-pixel source. The call still returns TRUE and the
    // target stays white.
    POINTL sourceOrigin {0, 0};
    ASSERT_TRUE(EngBitBlt(target.get(), red.get(), nullptr, nullptr, nullptr, &everywhere, &sourceOrigin, nullptr,
        nullptr, nullptr, 0xCCCC));
    EXPECT_TRUE(every(target, kWhite));

    // A pen three billion pixels wide covers the surface round a short line.
    PATHOBJ* path = EngCreatePath();
    POINTFIX end {4 << 4, 4 << 4};
    PATHOBJ_bMoveTo(path, {2 << 4, 2 << 4});
    PATHOBJ_bPolyLineTo(path, &end, 1);
    LINEATTRS wide {};
    // The geometric flag makes the width a floating-point number, which is how it can exceed the
    // LONG limit of about 2.1 billion.
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 3.0e9f;
    wide.eMiterLimit = 3.0e9f;
    BRUSHOBJ black = solid(0);
    target.fill(kWhite);
    ASSERT_TRUE(EngStrokePath(target.get(), path, nullptr, nullptr, &black, nullptr, &wide, 0x0D0D));
    EngDeletePath(path);
    EXPECT_TRUE(every(target, 0));

    // Text set from the end of the range stays there and draws nothing.
    auto font = openFont("DejaVuSans.ttf", 12, 96);
    ASSERT_TRUE(font);
    // The first origin lies five pixels short of the limit, so the advances of a few glyphs would
    // carry the pen past it. The others start exactly at the two ends.
    for (const POINTL origin : {POINTL {kMax - 5, 6}, POINTL {kMin, kMin}, POINTL {kMax, kMax}}) {
        SCOPED_TRACE(std::to_string(origin.x) + "," + std::to_string(origin.y));
        auto run = makeString(*font, u"far away", origin, true, 0, 0);
        // Positions that wrapped round would jump from large to negative. Equality is allowed
        // because pens may come to rest at the limit.
        for (ULONG i = 1; i < run->cGlyphs; ++i)
            EXPECT_GE(run->pgp[i].ptl.x, run->pgp[i - 1].ptl.x) << i;
        // A box with its sides the wrong way round would also be a sign of overflow.
        EXPECT_GE(run->rclBkGround.right, run->rclBkGround.left);
        EXPECT_GE(run->rclBkGround.bottom, run->rclBkGround.top);
        target.fill(kWhite);
        ASSERT_TRUE(EngTextOut(
            target.get(), run.get(), font.get(), nullptr, nullptr, nullptr, &black, nullptr, nullptr, 0x0D0D));
        EXPECT_TRUE(every(target, kWhite));
    }
}

}  // namespace
}  // namespace kv::test
