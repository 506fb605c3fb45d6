/*
 * Calls the engine's objects directly, with no driver loaded, and checks the rules drivers rely
 * on: how regions, clips and paths are enumerated, how brushes are realised, and how colours,
 * transforms, FLOATOBJ values and bitmaps behave. Enumerations share one pattern: a start call,
 * then repeated calls that fill a buffer and return TRUE while more is to come, so the data of the
 * last call arrives together with FALSE. Coordinates in paths are in sixteenths of a pixel.
 */
#include "tests/platform/gdi/GdiTestSupport.h"

#include <cmath>

namespace kv::test {
namespace {

using namespace kv::gdi;

// Collects the rectangles left in an enumeration that CLIPOBJ_cEnumStart has already begun, using
// a buffer of the given size in bytes.
std::vector<RECTL> enumerate(CLIPOBJ* clip, ULONG bytes)
{
    // Whole 64-bit words keep the buffer aligned for ENUMRECTS, and the extra one covers the
    // remainder: 20 bytes get 3 words, 24 bytes.
    std::vector<uint64_t> buffer(bytes / 8 + 1);
    auto* rects = reinterpret_cast<ENUMRECTS*>(buffer.data());
    std::vector<RECTL> result;
    BOOL more;
    do {
        more = CLIPOBJ_bEnum(clip, bytes, reinterpret_cast<ULONG*>(rects));
        // Stored before the loop condition is looked at, because the call that returns FALSE still
        // delivers rectangles.
        result.insert(result.end(), rects->arcl, rects->arcl + rects->c);
    } while (more);
    return result;
}

bool operator==(const RECTL& a, const RECTL& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GdiRegionTest, OverlappingRectanglesBecomeBandsOfDisjointRectangles)
{
    // The rows are cut at 5 and 10. In rows 5 to 9 the first two rectangles overlap and join into
    // 0 to 20, while the one at 30 is split to fit the bands. The last has no width, so it
    // vanishes and its edges at 3 and 9 cut nothing.
    auto region = makeRegion({{0, 0, 10, 10}, {5, 5, 20, 10}, {30, 0, 40, 10}, {0, 10, 10, 20}, {3, 3, 3, 9}});
    std::vector<RECTL> expected {{0, 0, 10, 5}, {30, 0, 40, 5}, {0, 5, 20, 10}, {30, 5, 40, 10}, {0, 10, 10, 20}};
    ASSERT_EQ(region.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(region[i] == expected[i]) << i;
}

TEST(GdiClipTest, ComplexClipEnumeratesInEveryBufferSizeTheDriverUses)
{
    Clip clip;
    std::vector<RECTL> rects;
    // The rectangles touch from row to row but have different widths, so they cannot be joined and
    // all 20 remain. The widest ends at 5 + 19 = 24, which gives the bounds below.
    for (LONG i = 0; i < 20; ++i)
        rects.push_back({0, i * 10, 5 + i, i * 10 + 10});
    setClipRegion(clip, rects);
    EXPECT_EQ(clip.iDComplexity, DC_COMPLEX);
    EXPECT_TRUE(clip.rclBounds == (RECTL {0, 0, 24, 200}));
    // One rectangle at a time (20 bytes), a 132-byte buffer of 16, and ten at a time.
    for (ULONG bytes : {20u, 132u, 164u}) {
        SCOPED_TRACE(bytes);
        // Starting again rewinds the clip for the next buffer size. The limit of 0 sets no bound
        // on the count.
        EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 0), 20u);
        // The buffer holds a 4-byte count and then rectangles of 16 bytes, so the 20 arrive
        // singly, as 8 + 8 + 4, or as 10 + 10.
        auto got = enumerate(&clip, bytes);
        ASSERT_EQ(got.size(), 20u);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == rects[i]);
    }
}

TEST(GdiClipTest, CountAboveTheLimitAnswersAllOnes)
{
    Clip clip;
    std::vector<RECTL> rects;
    // An empty row after each rectangle keeps neighbours from being joined, so the region has
    // exactly 101.
    for (LONG i = 0; i < 101; ++i)
        rects.push_back({0, i * 2, 1 + i % 3, i * 2 + 1});
    setClipRegion(clip, rects);
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 100), 0xFFFFFFFFu);
    // With one fewer the count equals the limit, which is still answered with the number itself.
    rects.pop_back();
    setClipRegion(clip, rects);
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_ANY, 100), 100u);
}

TEST(GdiClipTest, NarrowedBoundsLimitTheEnumerationAndDirectionsReverseTheOrder)
{
    Clip clip;
    setClipRegion(clip, {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}});
    clip.rclBounds = {5, 0, 25, 25};  // as a driver clamps a clip to its band
    // The bounds are narrowed before the enumeration starts. All three rectangles still reach into
    // them and are cut to fit, such as {0, 20, 10, 30} to {5, 20, 10, 25}; going left and up, the
    // lowest comes first and the top row is read from the right.
    EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, FALSE, CT_RECTANGLES, CD_LEFTUP, 0), 3u);
    auto got = enumerate(&clip, 132);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0] == (RECTL {5, 20, 10, 25}));
    EXPECT_TRUE(got[1] == (RECTL {20, 0, 25, 10}));
    EXPECT_TRUE(got[2] == (RECTL {5, 0, 10, 10}));
}

TEST(GdiClipTest, ClipPathOutlinesEveryRectangleAsAClosedFigure)
{
    Clip clip;
    setClipRegion(clip, {{0, 0, 10, 10}, {20, 0, 30, 10}});
    PATHOBJ* path = CLIPOBJ_ppoGetPath(&clip);
    ASSERT_TRUE(path);
    PATHOBJ_vEnumStart(path);
    PATHDATA data;
    int figures = 0;
    BOOL more;
    do {
        more = PATHOBJ_bEnum(path, &data);
        EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
        // Four points are enough, as the close flag supplies the edge back to the first.
        EXPECT_EQ(data.count, 4u);
        ++figures;
    } while (more);
    EXPECT_EQ(figures, 2);
    RECTFX bounds;
    PATHOBJ_vGetBounds(path, &bounds);
    EXPECT_EQ(bounds.xRight, 30 << 4);
    // The path made from the clip belongs to the caller, who deletes it.
    EngDeletePath(path);
}

TEST(GdiPathTest, RecordsCarrySubpathBezierAndCloseFlags)
{
    PATHOBJ* path = EngCreatePath();
    ASSERT_TRUE(path);
    POINTFIX line[] = {{160, 0}, {160, 160}};
    POINTFIX curve[] = {{100, 200}, {50, 200}, {0, 160}};
    ASSERT_TRUE(PATHOBJ_bMoveTo(path, {0, 0}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, line, 2));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(path, curve, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(path));
    ASSERT_TRUE(PATHOBJ_bMoveTo(path, {320, 320}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path, line, 1));
    // The refused run must add nothing, which the last record below confirms with its 2 points.
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(path, curve, 2)) << "a Bezier run needs three points per curve";
    EXPECT_EQ(path->fl & PO_BEZIERS, PO_BEZIERS);

    // The first record counts the starting point, 1 + 2 = 3. The curve gets a record of its own
    // that goes on from the last line point, so it counts 3 without it. The second figure is its
    // start and one line point.
    struct Expected {
        FLONG flags;
        ULONG count;
    } expected[] = {
        {PD_BEGINSUBPATH, 3}, {PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3}, {PD_BEGINSUBPATH | PD_ENDSUBPATH, 2}};
    PATHOBJ_vEnumStart(path);
    PATHDATA data;
    for (size_t i = 0; i < 3; ++i) {
        BOOL more = PATHOBJ_bEnum(path, &data);
        EXPECT_EQ(data.flags, expected[i].flags) << i;
        EXPECT_EQ(data.count, expected[i].count) << i;
        EXPECT_EQ(more, i < 2 ? TRUE : FALSE);
    }
    // Asking once more after the last record gives a count of 0, which tells an exhausted path
    // from a last record that also returned FALSE.
    EXPECT_FALSE(PATHOBJ_bEnum(path, &data));
    EXPECT_EQ(data.count, 0u);
    RECTFX bounds;
    PATHOBJ_vGetBounds(path, &bounds);
    EXPECT_EQ(bounds.xLeft, 0);
    EXPECT_EQ(bounds.yBottom, 320);
    EngDeletePath(path);
}

TEST(GdiPathTest, ClippedCosmeticLinesComeInRunsThroughAOneRunBuffer)
{
    PATHOBJ* path = EngCreatePath();
    POINTFIX end {20 << 4, 5 << 4};
    PATHOBJ_bMoveTo(path, {0, 5 << 4});
    PATHOBJ_bPolyLineTo(path, &end, 1);
    Clip clip;
    // The line runs along row 5 from x 0 to 20. Runs are counted in pixels from its start with
    // both ends included, so the clip from 2 to 6 gives 2 to 5 and the one from 10 to 12 gives 10
    // to 11.
    setClipRegion(clip, {{2, 0, 6, 10}, {10, 0, 12, 10}});
    PATHOBJ_vEnumStartClipLines(path, &clip, nullptr, nullptr);
    // Room for one run, as the driver's 32-byte buffer has.
    std::vector<uint64_t> buffer(4);
    auto* line = reinterpret_cast<CLIPLINE*>(buffer.data());
    std::vector<RUN> runs;
    BOOL more;
    do {
        // With room for a single run, the same line is reported again with its next run, its end
        // points unchanged.
        more = PATHOBJ_bEnumClipLines(path, 32, line);
        EXPECT_EQ(line->ptfxA.x, 0);
        EXPECT_EQ(line->ptfxB.x, 20 << 4);
        runs.insert(runs.end(), line->arun, line->arun + line->c);
    } while (more);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].iStart, 2);
    EXPECT_EQ(runs[0].iStop, 5);
    EXPECT_EQ(runs[1].iStart, 10);
    EXPECT_EQ(runs[1].iStop, 11);

    // A line wholly outside the clip gives no line at all.
    Clip elsewhere;
    setClipRegion(elsewhere, {{0, 50, 10, 60}});
    // The path can be enumerated again against another clip. This one begins at row 50 and the
    // line lies in row 5.
    PATHOBJ_vEnumStartClipLines(path, &elsewhere, nullptr, nullptr);
    EXPECT_FALSE(PATHOBJ_bEnumClipLines(path, 32, line));
    EXPECT_EQ(line->c, 0u);
    EngDeletePath(path);
}

// Lets the test see which hatch the callback was given.
ULONG g_realisedHatch = 0;
// Plays the driver's part in realising a brush: BRUSHOBJ_pvGetRbrush calls it, and the record it
// allocates and fills is what that call then returns. FALSE makes the whole realisation fail.
BOOL realize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG hatch)
{
    g_realisedHatch = hatch;
    auto* record = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 8));
    if (!record) return FALSE;
    record[0] = 0xABCD;
    return TRUE;
}

TEST(GdiBrushTest, RealisationGoesThroughTheDriverAndTheEngineOwnsTheMemory)
{
    EngineControl::reset();
    Brush brush;
    // This value says the brush has no solid colour index, so a driver has to ask for its
    // realisation.
    brush.iSolidColor = 0xFFFFFFFF;
    brush.hatch = HS_CROSS;
    brush.realize = &realize;
    auto* record = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(&brush));
    ASSERT_TRUE(record);
    EXPECT_EQ(record[0], 0xABCDu);
    EXPECT_EQ(g_realisedHatch, HS_CROSS);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), record) << "a realised brush is not realised again";

    // A brush record of the driver's own gets no engine memory.
    BRUSHOBJ own {0x123456, nullptr, 0};
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&own, 8), nullptr);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&own), 0x123456u);
    // A solid brush drawn dithered has no index but keeps its colour; a
    // hatch has neither.
    Brush dithered;
    dithered.iSolidColor = 0xFFFFFFFF;
    dithered.solidColour = 0xFF0000;
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&dithered), 0xFF0000u);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&brush), 0xFFFFFFFFu);

    Brush failing;
    failing.iSolidColor = 0xFFFFFFFF;
    failing.realize = &realize;
    // The first brush allocation fails, so realize returns FALSE and the caller gets null, not a
    // half-made record.
    EngineControl::failAllocation(AllocKind::eBrush, 1);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&failing), nullptr);
}

TEST(GdiXlateTest, EngineTablesAndDriverRecordsTranslate)
{
    Palette source {PAL_INDEXED, {0x000000, 0xFFFFFF, 0xFF0000}};
    Palette target {PAL_INDEXED, {0xFFFFFF, 0x000000}};
    auto xlate = makeXlate(source, target);
    EXPECT_EQ(xlate->flXlate, XO_TABLE);
    // Black is index 0 in the source and 1 in the target, and white the other way round, so the
    // two swap.
    EXPECT_EQ(XLATEOBJ_iXlate(xlate.get(), 0), 1u);
    EXPECT_EQ(XLATEOBJ_iXlate(xlate.get(), 1), 0u);
    EXPECT_EQ(XLATEOBJ_iXlate(xlate.get(), 7), 0u) << "an index past the table";
    ASSERT_TRUE(XLATEOBJ_piVector(xlate.get()));
    // A null buffer with a count of 0 asks just for the number of entries.
    EXPECT_EQ(XLATEOBJ_cGetPalette(xlate.get(), XO_SRCPALETTE, 0, nullptr), 3u);

    // Red into a direct palette: red high for red, green and blue; red low
    // for blue, green and red.
    auto toRgb = makeXlate(source, Palette {PAL_RGB, {}});
    EXPECT_EQ(XLATEOBJ_iXlate(toRgb.get(), 2), 0xFF0000u);
    auto toBgr = makeXlate(source, Palette {PAL_BGR, {}});
    EXPECT_EQ(XLATEOBJ_iXlate(toBgr.get(), 2), 0x0000FFu);

    ULONG table[2] = {0, 1};
    XLATEOBJ own {0, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 2, table};
    EXPECT_EQ(XLATEOBJ_iXlate(&own, 1), 1u);
    // No translation object means that the colour passes through unchanged.
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u);
}

TEST(GdiXformTest, AppliesForwardAndInverseInEveryMode)
{
    Xform xform;
    xform.m11 = 2;
    xform.m22 = 3;
    xform.m21 = 1;
    xform.dx = 10;
    // Forward, x is 2 * 1 + 1 * 2 + 10 = 14 and y is 3 * 2 = 6. Backward, y is 6 / 3 = 2 and x is
    // (14 - 10 - 2) / 2 = 1.
    POINTL in[] = {{1, 2}}, out[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&xform, XF_LTOL, 1, in, out));
    EXPECT_EQ(out[0].x, 14);
    EXPECT_EQ(out[0].y, 6);
    POINTL back[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&xform, XF_INV_LTOL, 1, out, back));
    EXPECT_EQ(back[0].x, 1);
    EXPECT_EQ(back[0].y, 2);
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&xform, XF_LTOFX, 1, in, out));
    EXPECT_EQ(out[0].x, 14 * 16);
    POINTL fix[] = {{14 * 16, 6 * 16}};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&xform, XF_INV_FXTOL, 1, fix, back));
    EXPECT_EQ(back[0].x, 1);
    EXPECT_EQ(XFORMOBJ_iGetXform(&xform, nullptr), GX_GENERAL);

    FLOATOBJ_XFORM matrix;
    XFORMOBJ_iGetFloatObjXform(&xform, &matrix);
    EXPECT_EQ(FLOATOBJ_GetFloat(&matrix.eM22), 3.0f);
}

TEST(GdiFloatTest, FloatObjectsComputeAndTruncateTowardZero)
{
    FLOATOBJ a, b;
    FLOATOBJ_SetFloat(&a, 7.5f);
    FLOATOBJ_SetLong(&b, -2);
    // The arithmetic works in place on the first operand: 7.5 * -2 is -15, adding 0.75 gives
    // -14.25, and dividing by -2 gives 7.125. Rounding down would turn -14.25 into -15.
    FLOATOBJ_Mul(&a, &b);
    EXPECT_EQ(FLOATOBJ_GetLong(&a), -15);
    FLOATOBJ_AddFloat(&a, 0.75f);
    EXPECT_EQ(FLOATOBJ_GetLong(&a), -14) << "-14.25 truncates toward zero";
    FLOATOBJ_Div(&a, &b);
    EXPECT_FLOAT_EQ(FLOATOBJ_GetFloat(&a), 7.125f);
    EXPECT_TRUE(FLOATOBJ_LessThan(&b, &a));
    FLOATOBJ zero, negativeZero;
    FLOATOBJ_SetFloat(&zero, 0.0f);
    FLOATOBJ_SetFloat(&negativeZero, -0.0f);
    // The two zeros differ in their sign bit, so they have to be compared as numbers and not as
    // bits.
    EXPECT_TRUE(FLOATOBJ_Equal(&zero, &negativeZero));
}

TEST(GdiSurfaceTest, UniquenessChangesWithTheBitsAndBottomUpRowsAreReversedInMemory)
{
    TestBitmap topDown(4, 3, BMF_8BPP);
    // Without the top-down flag the rows are stored bottom-up, so lDelta is negative.
    TestBitmap bottomUp(4, 3, BMF_8BPP, 0);
    ASSERT_TRUE(topDown.get() && bottomUp.get());
    EXPECT_GT(topDown.get()->lDelta, 0);
    EXPECT_LT(bottomUp.get()->lDelta, 0);
    ULONG before = topDown.get()->iUniq;
    RECTL row {0, 0, 4, 1};
    EngEraseSurface(topDown.get(), &row, 7);
    EngEraseSurface(bottomUp.get(), &row, 7);
    // The number changes with the contents, so something kept for the old bits can be recognised
    // as out of date.
    EXPECT_NE(topDown.get()->iUniq, before);
    EXPECT_EQ(static_cast<uint8_t*>(topDown.get()->pvBits)[0], 7);
    // Rows are 4 bytes long and there are three, so the top row of the bottom-up bitmap starts at
    // byte 8. Read through the surface, both bitmaps show the same picture.
    EXPECT_EQ(static_cast<uint8_t*>(bottomUp.get()->pvBits)[2 * 4], 7) << "the top row is last in memory";
    EXPECT_EQ(surfaceRgb(topDown.get()), surfaceRgb(bottomUp.get()));
}

TEST(GdiSurfaceTest, RefusesImpossibleBitmaps)
{
    EXPECT_EQ(EngCreateBitmap({0, 5}, 0, BMF_24BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({5, 5}, 0, 99, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({5, 5}, 0, BMF_8RLE, 0, nullptr), nullptr) << "run-length data must be given";
    // A handle the engine did not give out is refused by lookup, without being followed as a
    // pointer.
    EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(0x12345)), nullptr);
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(0x12345)));
}

}  // namespace
}  // namespace kv::test
