/*
 * Drives the PCL 5e generator's vector output and the arc arithmetic under it, comparing results
 * with exact text or numbers. The arc tests call the table and angle functions directly or ask a
 * bare generator for its curve points. The drawing tests pass a lambda to drawnOnPage, which sends
 * graphics through a printer and returns the text. Expected text is built from pe and pePoint and
 * framed by kVectorSetUp and kBackToPcl. Order inside a lambda matters, because the pen, brush,
 * clip, pen position and the last polygon sent carry over from one graphic to the next.
 */
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/pcl5e/PclArcs.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// The vector language's polyline-encoded number: sign in the lowest bit,
// base-64 digits low first, 63 + digit and 191 + digit for the last.
std::string pe(int32_t value)
{
    // The value is widened before it is doubled, so even the lowest 32-bit number has an absolute
    // value here. The sign takes the lowest bit: 10 becomes 20 and -90 becomes 181.
    uint64_t c = 2 * static_cast<uint64_t>(std::llabs(value)) + (value < 0 ? 1 : 0);
    std::string out;
    // For -90 the 181 gives 181 % 64 = 53, written as 63 + 53 = 116, and leaves 2, written as 191
    // + 2 = 193. The higher range of the last character is what ends the number, so no separator
    // is needed.
    while (c >= 64) {
        out += static_cast<char>(63 + c % 64);
        c /= 64;
    }
    out += static_cast<char>(191 + c);
    return out;
}

std::string pePoint(int32_t x, int32_t y) { return pe(x) + pe(y); }

// Fill only: no pen and a brush.
void fillOnly(GPcl5e& generator)
{
    // With the pen off the expected text ends in FP0 alone; tests that leave the pen as it was
    // also get EP for the edge.
    GNoPen noPen(0);
    GBrush brush(nullptr, 0);
    EXPECT_EQ(generator.visitNoPen(&noPen), 0);
    EXPECT_EQ(generator.visitBrush(&brush), 0);
}

TEST(PclArcsTest, SineTableIsTruncatedWithNineEntriesOneHigher)
{
    const std::vector<int> higher = {30, 38, 45, 47, 55, 68, 75, 79, 84};
    const std::array<uint16_t, 91>& table = PclSineTable();
    for (int i = 0; i < 90; ++i) {
        SCOPED_TRACE(i);
        // Long double keeps rounding noise away from the whole-number boundary, where the cut
        // below would otherwise be off by one.
        const long double exact = std::sin(static_cast<long double>(i) * 3.14159265358979323846264338327950L / 180.0L);
        // sin(30) is 0.5 exactly: its product with 65536 sits on the boundary.
        const auto truncated = i == 30 ? 32767 : static_cast<int>(exact * 65536.0L);
        const bool corrected = std::find(higher.begin(), higher.end(), i) != higher.end();
        // For 30 degrees this is 32767 + 1 = 32768; for an entry not in the list it is the plain
        // cut value.
        EXPECT_EQ(table[static_cast<size_t>(i)], truncated + (corrected ? 1 : 0));
    }
    // The sine of 90 degrees times 65536 is 65536, one more than a 16-bit entry can hold, so the
    // entry is 0 and PclSine(900) below must still give full scale.
    EXPECT_EQ(table[90], 0);
    // PclSine takes tenths of a degree and answers on a scale of 32768, half that of the table:
    // 32768 for 30 degrees comes out as 16384.
    EXPECT_EQ(PclSine(300), 16384);
    EXPECT_EQ(PclSine(900), 32768);
    EXPECT_EQ(PclSine(-900), -32768);
    EXPECT_EQ(PclCosine(1800), -32768);
    // The index is a slope in hundredths and the entry an angle in hundredths of a degree: a slope
    // of 0.01 is 0.573 degrees, cut to 57, and a slope of 1 is 45.00 degrees.
    EXPECT_EQ(PclArcTangentTable()[1], 57);
    EXPECT_EQ(PclArcTangentTable()[100], 4500);
}

TEST(PclArcsTest, AnglesAreCountedCounterClockwiseWithYDown)
{
    // Angles are tenths of a degree, and no direction at all counts as 0. For (100, -58) the slope
    // 0.58 gives 30.11 degrees, cut to 301. The mirrored (58, -100) is 900 - 301 = 599, where
    // cutting 59.88 degrees itself would give 598.
    const struct {
        int32_t dx, dy, angle;
    } cases[] = {
        {5, 0, 0},
        {0, -5, 900},
        {-5, 0, 1800},
        {0, 5, 2700},
        {0, 0, 0},
        {7, -7, 450},
        {-7, -7, 1350},
        {-7, 7, 2250},
        {7, 7, 3150},
        {100, -58, 301},
        {58, -100, 599},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(PclAngleOf(c.dx, c.dy), c.angle);
    }
}

TEST(PclArcsTest, SweepsSplitIntoSegmentsOfAtMostAQuarterTurn)
{
    // The sweep runs from the first angle down to the second and wraps at 3600: 0 to 900 is -900 +
    // 3600 = 2700, three quarter turns. 910 is just over one quarter, so it becomes two halves of
    // 455. Equal angles are an empty sweep here, and a full turn must be given as 3600 to 0.
    const struct {
        int32_t from, to, segments, angle;
    } cases[] = {
        {910, 0, 2, 455},
        {900, 0, 1, 900},
        {3600, 0, 4, 900},
        {0, 900, 3, 900},
        {450, 450, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const PclArcSplit split = PclSplitArc(c.from, c.to);
        EXPECT_EQ(split.segments, c.segments);
        EXPECT_EQ(split.angle, c.angle);
    }
    EXPECT_EQ(PclSplitArc(3600, 0).factor, 2761);
}

TEST(Pcl5eVectorTest, SameStartAndEndIsAFullTurnOfThirteenPoints)
{
    GPcl5e generator;
    const GPoint top(100, 0);
    // Four quarter curves share their end points, so there are 1 + 4 * 3 points, and every third
    // one lies on the ellipse itself.
    ASSERT_EQ(generator.arcPoints(GRect(0, 0, 200, 100), top, top, 0), 13u);
    const std::vector<GPoint> ends = {top, GPoint(200, 50), GPoint(100, 100), GPoint(0, 50), top};
    for (size_t k = 0; k < ends.size(); ++k)
        EXPECT_EQ(generator.arcPoint(static_cast<uint32_t>(3 * k)), ends[k]) << k;
    // Direction 1 runs the other way round.
    ASSERT_EQ(generator.arcPoints(GRect(0, 0, 200, 100), top, top, 1), 13u);
    EXPECT_EQ(generator.arcPoint(3), GPoint(0, 50));
}

TEST(Pcl5eVectorTest, ZeroHeightEllipseStaysOnItsCentreLine)
{
    GPcl5e generator;
    const GPoint top(100, 40);
    const uint32_t count = generator.arcPoints(GRect(0, 40, 200, 40), top, top, 0);
    ASSERT_EQ(count, 13u);
    for (uint32_t k = 0; k < count; ++k)
        EXPECT_EQ(generator.arcPoint(k).y(), 40) << k;
}

// The outline (10, 10), (100, 10), (100, 100), (10, 10) as a polygon: the
// move, polygon mode, the steps from the start and back to it once more.
std::string polygonText()
{
    // The first pair is the absolute start and the later pairs are steps. The outline already
    // returns to its start, so the closing step is (0, 0).
    return "PE=<" + pePoint(10, 10) + ";PM0PE" + pePoint(0, 0) + pePoint(90, 0) + pePoint(0, 90) + pePoint(-90, -90) +
        pePoint(0, 0) + ";PM2";
}

TEST(Pcl5eVectorTest, RepeatedPolygonIsPaintedFromThePrintersBuffer)
{
    GPoint points[] = {GPoint(10, 10), GPoint(100, 10), GPoint(100, 100), GPoint(10, 10)};
    GPoint other[] = {GPoint(10, 10), GPoint(100, 10), GPoint(100, 101), GPoint(10, 10)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        GBrush brush(nullptr, 0);
        EXPECT_EQ(p.generator->visitBrush(&brush), 0);
        EXPECT_EQ(p.send(new GPolygonGraphic(GPointList(points, 4), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GPolygonGraphic(GPointList(points, 4), nullptr, 0)), -1);
        // One coordinate differs by 1, which is enough for the whole outline to be sent again
        // instead of the bare fill and edge commands.
        EXPECT_EQ(p.send(new GPolygonGraphic(GPointList(other, 4), nullptr, 0)), -1);
    });
    const std::string third = "PE=<" + pePoint(10, 10) + ";PM0PE" + pePoint(0, 0) + pePoint(90, 0) + pePoint(0, 91) +
        pePoint(-90, -91) + pePoint(0, 0) + ";PM2FP0EP";
    EXPECT_EQ(drawn, kVectorSetUp + polygonText() + "FP0EP" + "FP0EP" + third + kBackToPcl);
}

// The generator clips a fill-only rectangle to a one-rectangle clip itself,
// with the input window reset around it; one outside the clip draws
// nothing. The fill uses the printer's polygon buffer, so the polygon after
// it is sent whole again.
TEST(Pcl5eVectorTest, FillOnlyRectanglesAreClippedOrDropped)
{
    GPoint points[] = {GPoint(10, 10), GPoint(100, 10), GPoint(100, 100), GPoint(10, 10)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        fillOnly(*p.generator);
        GClipToSingleRectangle clip(GRect(0, 0, 100, 100), 0, 0, 0);
        EXPECT_EQ(p.generator->visitClipToSingleRectangle(&clip), 0);
        EXPECT_EQ(p.send(new GPolygonGraphic(GPointList(points, 4), nullptr, 0)), -1);
        // Clipped at 100 this leaves the corner (50, 50) and a size of 50 by 50.
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(50, 50, 150, 150), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(200, 200, 300, 300), nullptr, 0)), -1);
        // This one lies inside the clip but has no width, and it adds nothing to the expected text
        // either.
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(60, 60, 60, 90), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GPolygonGraphic(GPointList(points, 4), nullptr, 0)), -1);
    });
    EXPECT_EQ(drawn,
        kVectorSetUp + "IW-1,-1,100,100" + polygonText() + "FP0" + "IWPU50,50RR50,50" + "IW-1,-1,100,100" +
            polygonText() + "FP0" + kBackToPcl);
}

// A filled path is one polygon: the arc opens it without closing it, the
// next member starts a sub-polygon, and the path fills it once.
TEST(Pcl5eVectorTest, ArcInsideAFilledPathLeavesThePolygonOpen)
{
    GPoint arcPoints[] = {GPoint(200, 100), GPoint(100, 0)};
    GPoint points[] = {GPoint(10, 10), GPoint(100, 10), GPoint(100, 100), GPoint(10, 10)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        fillOnly(*p.generator);
        auto* path = new GPathGraphic(nullptr, 0);
        path->insert(new GArcGraphic(GRect(0, 0, 200, 200), GPointList(arcPoints, 2), 1, nullptr, 0));
        path->insert(new GPolygonGraphic(GPointList(points, 4), nullptr, 0));
        EXPECT_EQ(p.send(path), -1);
    });
    const size_t open = drawn.find("PM0");
    const size_t bezier = drawn.find("PDBZ");
    const size_t sub = drawn.find("PM1");
    ASSERT_NE(open, std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("PM0", open + 1), std::string::npos);
    EXPECT_LT(open, bezier);
    EXPECT_LT(bezier, sub);
    // find gives the first PM2, so its standing six characters before the closing text also proves
    // that the polygon was not ended earlier, after the arc.
    EXPECT_EQ(drawn.find("PM2"), drawn.size() - kBackToPcl.size() - 6);
    EXPECT_EQ(drawn.substr(drawn.size() - kBackToPcl.size() - 6, 6), "PM2FP0");
    EXPECT_EQ(drawn.substr(sub, 7), "PM1PE=<");
}

TEST(Pcl5eVectorTest, RelativeLinesAfterAnEllipseStartAtItsTopCentre)
{
    GPoint to[] = {GPoint(110, 10)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(new GEllipseGraphic(GRect(0, 0, 200, 100), 0, nullptr, 0)), -1);
        EXPECT_EQ(p.generator->penPosition(), GPoint(100, 0));
        EXPECT_EQ(p.send(new GPolyLineToGraphic(GPointList(to, 1), nullptr, 0)), -1);
    });
    EXPECT_EQ(drawn.substr(0, kVectorSetUp.size() + 11), kVectorSetUp + "PU100,0PM0P");
    // PE without the absolute mark takes (10, 10) as a step from the pen, so the line is right
    // only if the generator's idea of the pen after the ellipse, (100, 0), matches the printer's.
    const std::string tail = "PM2EPPE" + pePoint(10, 10) + ";" + kBackToPcl;
    EXPECT_EQ(drawn.substr(drawn.size() - tail.size()), tail);
}

// Rows 19, 20 and 21 against a clip of rows 0 to 20 and columns 10 to 50.
// Each span is 190 / 100 high, which in single precision is just under 1.9;
// the fraction is cut, not rounded.
TEST(Pcl5eVectorTest, ScanLinesAreClippedByRowAndSpan)
{
    // The first point gives just the starting row, in its y; each later point is one row's span as
    // left and right column. Row 19 is cut to 10 to 50, row 20 lies right of the clip and row 21
    // below it.
    GPoint points[] = {GPoint(0, 19), GPoint(0, 100), GPoint(60, 70), GPoint(20, 30)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        GClipToSingleRectangle clip(GRect(10, 0, 50, 20), 0, 0, 0);
        EXPECT_EQ(p.generator->visitClipToSingleRectangle(&clip), 0);
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(points, 4), nullptr, 0)), -1);
    });
    EXPECT_EQ(drawn, kVectorSetUp + "PU10,19RR40,1.8" + kBackToPcl);
}

// A page y scale below 0.01 would divide by zero: the divisor stays 1.
TEST(Pcl5eVectorTest, ScanLineHeightSurvivesATinyPageScale)
{
    GPoint points[] = {GPoint(0, 5), GPoint(10, 20)};
    const std::string drawn = drawnOnPage([&](Pcl5ePrinter& p) {
        // The divisor is the scale times 100 as a whole number: 0.005 gives 0.5, cut to 0. With 1
        // in its place the height is 190 / 1, written as 190.0.
        GTransformAttribute transform(0, GPoint(0, 0), GScaleFactors(1.0f, 0.005f));
        EXPECT_EQ(p.generator->visitTransformAttribute(&transform), 0);
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(points, 2), nullptr, 0)), -1);
    });
    EXPECT_NE(drawn.find("PU10,5RR10,190.0"), std::string::npos) << drawn;
}

}  // namespace
