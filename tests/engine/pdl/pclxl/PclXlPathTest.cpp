// Figures and paths as PCL XL path operators: the box figures, the relative
// runs with their byte and word point types, paths and clips.
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "tests/engine/pdl/pclxl/PclXlJobSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace kv::test;

// Figures made over these points borrow them for the length of the test.
struct Points {
    // GPointList is given a pointer into the vector and a count, so a Points object has to outlive
    // the commands made from list(), and its vector must not grow in between. An empty vector
    // gives a list of length 0, which the polygon test uses.
    explicit Points(std::vector<GPoint> p) : points(std::move(p)) { }
    GPointList list() { return GPointList(points.data(), static_cast<uint32_t>(points.size())); }
    std::vector<GPoint> points;
};

XLGolden& cursor(XLGolden& g, int16_t x, int16_t y) { return g.s16xy(x, y).attr(0x4C).op(0x6B); }
// count is the number of points in the run, not of bytes. Type 3 announces 16-bit steps, low byte
// first, and type 1 signed bytes, so 0xFF there is -1. The caller appends the matching bytes with
// data().
XLGolden& lineRun(XLGolden& g, uint16_t count, uint8_t type)
{
    return g.u16(count).attr(0x4D).ub(type).attr(0x50).op(0x9D);
}
// Counts points as well, not segments: two segments are a count of 6.
XLGolden& bezierRun(XLGolden& g, uint16_t count, uint8_t type)
{
    return g.u16(count).attr(0x4D).ub(type).attr(0x50).op(0x95);
}
XLGolden& rectanglePath(XLGolden& g, int16_t l, int16_t t, int16_t r, int16_t b)
{
    return g.s16box(l, t, r, b).attr(0x42).op(0xA1);
}

TEST(PclXlPathTest, RelativeRunsTakeTheSmallestPointTypeThatPays)
{
    // A large step keeps the run in words while fewer than six small points
    // follow it.
    Points line({{8, 8}, {10, 10}, {12, 11}, {500, 11}, {502, 12}});
    XLGolden expected;
    cursor(expected.op(0x85), 8, 8);
    // The steps are (2, 2), (2, 1), (488, 0) and (2, 1). 488 is 0x01E8, too large for a byte, and
    // a single small step follows it, so the four points stay together in one run of words.
    lineRun(expected, 4, 3).data({2, 0, 2, 0, 2, 0, 1, 0, 0xE8, 1, 0, 0, 2, 0, 1, 0}).op(0x86);
    EXPECT_EQ(
        drawnOnPage([&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GPolyLineGraphic(line.list(), nullptr, 0)), -1); }),
        expected.bytes);

    // After a rectangle the cursor is at its top left; one large step, then
    // seven small ones switch to bytes.
    Points to({{1001, 2}, {1002, 3}, {1003, 4}, {1004, 5}, {1005, 6}, {1006, 7}, {1007, 8}, {1008, 9}});
    XLGolden continued;
    rectanglePath(continued.op(0x85), 1, 2, 3, 4).op(0x86);
    // The first step is 1001 - 1 = 1000, or 0x03E8, and goes alone as a word run; the seven steps
    // of (1, 1) fill a byte run. The line continues from the rectangle, so it writes neither a
    // cursor nor another 0x85.
    lineRun(continued, 1, 3).data({0xE8, 3, 0, 0});
    lineRun(continued, 7, 1).data({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).op(0x86);
    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(1, 2, 3, 4), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GPolyLineToGraphic(to.list(), nullptr, 0)), -1);
    }),
        continued.bytes);
}

// A polygon without points leaves 0x85 standing alone, without the paint 0x86, while a polybezier
// with too few points writes both.
TEST(PclXlPathTest, PolygonsStartWithAZeroStepAndCloseTheirSubPath)
{
    const struct {
        const char* name;
        std::vector<GPoint> points;
        XLGolden figure;
    } cases[] = {
        {"one point", {{5, 5}},
            [] {
                XLGolden g;
                cursor(g.op(0x85), 5, 5);
                lineRun(g, 1, 3).data({0, 0, 0, 0}).op(0x84).op(0x86);
                return g;
            }()},
        // The figure closes its outline, so the last point comes first.
        {"two nearby points", {{5, 5}, {6, 7}},
            [] {
                XLGolden g;
                cursor(g.op(0x85), 6, 7);
                // From the cursor at (6, 7) the first step is zero, the next goes to (5, 5) by
                // (-1, -2), written 0xFF 0xFE, and the last returns by (1, 2). Two corners thus
                // make three points, and 0x84 closes the sub-path.
                lineRun(g, 3, 1).data({0, 0, 0xFF, 0xFE, 1, 2}).op(0x84).op(0x86);
                return g;
            }()},
        {"no points", {}, XLGolden().op(0x85)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Points polygon(c.points);
        EXPECT_EQ(drawnOnPage(
                      [&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GPolygonGraphic(polygon.list(), nullptr, 0)), -1); }),
            c.figure.bytes);
    }
}

TEST(PclXlPathTest, BeziersWriteWholeSegmentsFromEachSegmentsStart)
{
    Points curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
    XLGolden expected;
    cursor(expected.op(0x85), 0, 0);
    // Seven points follow the start, enough for two segments of three; (7, 7) is left over and
    // dropped. The second segment counts from its own start (3, 3), so its points (4, 4), (5, 5)
    // and (6, 6) repeat the offsets 1, 2 and 3.
    bezierRun(expected, 6, 1).data({1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}).op(0x86);
    EXPECT_EQ(
        drawnOnPage([&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GPolyBezierGraphic(curve.list(), nullptr, 0)), -1); }),
        expected.bytes);

    // Fewer than three points after the start: no segment, only the frame.
    Points stub({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(
        drawnOnPage([&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GPolyBezierGraphic(stub.list(), nullptr, 0)), -1); }),
        XLGolden().op(0x85).op(0x86).bytes);
}

TEST(PclXlPathTest, BoxFiguresWriteTheirBoxAndPoints)
{
    // The box used with these points has its centre at (50, 25), and (50, 80) lies outside the
    // ellipse. The operators carry the points as given, not moved onto the curve; for the arc,
    // just the cursor ends on it.
    Points ends({{100, 25}, {50, 80}});
    Points corner({{8, 6}});
    const struct {
        const char* name;
        std::function<GCommand*()> figure;
        XLGolden operators;
        GPoint cursorAfter;
    } cases[] = {
        {"ellipse", [] { return new GEllipseGraphic(GRect(0, 0, 100, 50), 2, nullptr, 0); },
            XLGolden().s16box(0, 0, 100, 50).attr(0x42).op(0x99), GPoint(0, 0)},
        {"rounded rectangle",
            [&] { return new GRoundedRectangleGraphic(GRect(10, 20, 30, 40), corner.list(), nullptr, 0); },
            XLGolden().s16box(10, 20, 30, 40).attr(0x42).u16xy(8, 6).attr(0x44).op(0xA3), GPoint(10, 20)},
        {"chord drawn backwards swaps its points",
            [&] { return new GChordGraphic(GRect(0, 0, 100, 50), ends.list(), 0, nullptr, 0); },
            XLGolden().s16box(0, 0, 100, 50).attr(0x42).s16xy(50, 80).attr(0x4F).s16xy(100, 25).attr(0x45).op(0x97),
            GPoint(0, 0)},
        // The end point lies straight below the centre: the cursor ends at
        // the bottom of the ellipse.
        {"arc", [&] { return new GArcGraphic(GRect(0, 0, 100, 50), ends.list(), 2, nullptr, 0); },
            XLGolden()
                .s16box(0, 0, 100, 50)
                .attr(0x42)
                .s16xy(100, 25)
                .attr(0x4F)
                .s16xy(50, 80)
                .attr(0x45)
                .ub(1)
                .attr(0x41)
                .op(0x91),
            GPoint(50, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPoint after;
        XLGolden expected = XLGolden().op(0x85);
        expected.bytes.insert(expected.bytes.end(), c.operators.bytes.begin(), c.operators.bytes.end());
        expected.op(0x86);
        EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
            EXPECT_EQ(p.send(c.figure()), -1);
            // Read inside the callback, where the printer is at hand. The position matters because
            // a following line-to starts there; after the rounded rectangle it is the top left of
            // the box, (10, 20).
            after = p.generator->currentPoint();
        }),
            expected.bytes);
        EXPECT_EQ(after, c.cursorAfter);
    }
}

// Figures inside a path only add to it; a nested closed path closes its
// sub-path; the outermost path is painted once and never closed.
TEST(PclXlPathTest, PathsCollectTheirFiguresAndPaintOnce)
{
    const auto nested = [] {
        auto* inner = new GPathGraphic(nullptr, 0);
        inner->insert(new GRectangleGraphic(GRect(1, 2, 3, 4), nullptr, 0));
        inner->setClosed();
        auto* outer = new GPathGraphic(nullptr, 0);
        outer->insert(new GRectangleGraphic(GRect(5, 6, 7, 8), nullptr, 0));
        outer->insert(inner);
        // Both paths are marked closed, yet a single 0x84 is expected, and it belongs to the inner
        // one. The rectangles bring no 0x85 or 0x86 of their own.
        outer->setClosed();
        return outer;
    };
    XLGolden expected = XLGolden().op(0x85);
    rectanglePath(expected, 5, 6, 7, 8);
    rectanglePath(expected, 1, 2, 3, 4).op(0x84).op(0x86);
    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) { EXPECT_EQ(p.send(nested()), -1); }), expected.bytes);
}

// A clip path stays the current path for the clip; the region and rule
// become SetClipMode and SetClipReplace.
TEST(PclXlPathTest, ClipsDefineTheirPathWithoutPaintingIt)
{
    auto* path = new GPathGraphic(nullptr, 0);
    path->insert(new GRectangleGraphic(GRect(1, 2, 3, 4), nullptr, 0));
    auto* clipped = new GGraphicBundle;
    // The arguments 1 and 0 are the region and the rule. The region goes out unchanged in
    // attribute 0x53, the rule turned over in attribute 0x54: 0 gives 1 here, and 1 gives 0 for
    // the two boxes below. The mode is written before the path and the region after it; the figure
    // then starts a path of its own.
    clipped->setClip(new GClipToPath(path, 1, 0, 0));
    XLGolden expected = XLGolden().ub(1).attr(0x54).op(0x7F).op(0x85);
    rectanglePath(expected, 1, 2, 3, 4).ub(1).attr(0x53).op(0x62);
    rectanglePath(expected.op(0x85), 10, 10, 20, 20).op(0x86);
    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(10, 10, 20, 20), clipped, 0)), -1);
    }),
        expected.bytes);

    std::vector<GRect> boxes {GRect(0, 0, 5, 5), GRect(6, 6, 9, 9)};
    auto* twoBoxes = new GGraphicBundle;
    // Both boxes go into one path ahead of a single 0x62. A replace for each box would leave the
    // last box as the clip.
    twoBoxes->setClip(new GClipToRectangle(boxes, 0, 1, 0));
    XLGolden many = XLGolden().ub(0).attr(0x54).op(0x7F).op(0x85);
    rectanglePath(many, 0, 0, 5, 5);
    rectanglePath(many, 6, 6, 9, 9).ub(0).attr(0x53).op(0x62);
    rectanglePath(many.op(0x85), 10, 10, 20, 20).op(0x86);
    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(10, 10, 20, 20), twoBoxes, 0)), -1);
    }),
        many.bytes);
}

}  // namespace
