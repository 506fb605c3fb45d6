// Figures, paths, clips, scan lines and the graphic state as the procset's
// operators, byte for byte inside a page, and rendered by Ghostscript.
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GTransformAttribute.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace postscript_drawing_test {

using namespace kv::test;

// Figures made over these points borrow them for the length of the test.
struct Points {
    explicit Points(std::vector<GPoint> p) : points(std::move(p)) { }
    // The list is a pointer into the vector and a count, so the vector must not grow or go away
    // while a figure made from it is in use.
    GPointList list() { return GPointList(points.data(), static_cast<uint32_t>(points.size())); }
    std::vector<GPoint> points;
};

// Each call makes a new paint, so the pen and the brush of one bundle never share one.
GColorPaint* rgb(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 0)); }

// Each figure is sent with no bundle of its own, so the page body holds the figure's text alone.
// Besides the text, the test checks where the generator's current point is left, because later
// figures can start from there.
TEST(PostScriptDrawingTest, FiguresWriteTheirOperatorsInAFrame)
{
    // The two points that bound the arc, chord and pie inside their box of 100 by 50. The third
    // constructor argument of those figures decides their order: the chord made with 0 writes 50
    // 80 before 100 25, the pie made with 1 keeps the order given.
    Points ends({{100, 25}, {50, 80}});
    Points corner({{8, 6}});
    Points curve({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    Points closedCurve({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    Points line({{10, 20}, {30, 40}, {50, 60}});
    Points triangle({{10, 10}, {90, 10}, {50, 80}});
    // Rectangles are written as width, height, left and top, so (10, 20, 110, 70) gives 100 50 10
    // 20. An open line counts only the points after its start: three points give one move and 2 c.
    // A Bezier does the same, with three points to a segment, so seven points give one move and 6
    // c. An outline that returns to its start has N before the final P.
    const struct {
        const char* name;
        // A factory rather than a figure, so that each figure is made only when its own case runs.
        std::function<GCommand*()> figure;
        std::string text;
        // Box-shaped figures leave the point at the left top corner of their box, and open lines
        // leave it at their last point.
        GPoint pointAfter;
    } cases[] = {
        {"a rectangle paints in its own operator",
            [] { return new GRectangleGraphic(GRect(10, 20, 110, 70), nullptr, 0); }, "O\r\n100 50 10 20 B\r\n",
            GPoint(10, 20)},
        {"ellipse", [] { return new GEllipseGraphic(GRect(0, 0, 100, 50), 2, nullptr, 0); },
            "O\r\n0 0 100 50 b D\r\nP\r\n", GPoint(0, 0)},
        {"rounded rectangle",
            [&] { return new GRoundedRectangleGraphic(GRect(10, 20, 30, 40), corner.list(), nullptr, 0); },
            "O\r\n10 20 30 40 b 8 6 d AB\r\nP\r\n", GPoint(10, 20)},
        {"an arc keeps its direction",
            [&] { return new GArcGraphic(GRect(0, 0, 100, 50), ends.list(), 2, nullptr, 0); },
            "O\r\n1 a 100 25 50 80 0 0 100 50 b A\r\nP\r\n", GPoint(0, 0)},
        {"a chord drawn backwards swaps its points",
            [&] { return new GChordGraphic(GRect(0, 0, 100, 50), ends.list(), 0, nullptr, 0); },
            "O\r\n50 80 100 25 0 0 100 50 b C\r\nP\r\n", GPoint(0, 0)},
        {"pie", [&] { return new GPieGraphic(GRect(0, 0, 100, 50), ends.list(), 1, nullptr, 0); },
            "O\r\n100 25 50 80 0 0 100 50 b AA\r\nP\r\n", GPoint(0, 0)},
        {"a poly-line moves to its start", [&] { return new GPolyLineGraphic(line.list(), nullptr, 0); },
            "O\r\n10 20 Q\r\n2 c M\r\n30 40 50 60 P\r\n", GPoint(50, 60)},
        {"a 7-point Bezier writes two whole segments", [&] { return new GPolyBezierGraphic(curve.list(), nullptr, 0); },
            "O\r\n0 0 Q\r\n6 c BZ\r\n1 1 2 2 3 3 4 4 5 5 6 6 P\r\n", GPoint(6, 6)},
        {"a Bezier back at its start is closed", [&] { return new GPolyBezierGraphic(closedCurve.list(), nullptr, 0); },
            "O\r\n0 0 Q\r\n3 c BZ\r\n10 0 10 10 0 0 N\r\nP\r\n", GPoint(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPoint after;
        // The current point has to be read inside the callback, since drawnOnPage keeps its
        // printer as a local and nothing is left to ask once it has returned.
        EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) {
            // A printer call gives -1 when it went through; another value is a failure status.
            EXPECT_EQ(p.send(c.figure()), -1);
            after = p.generator->currentPoint();
        }),
            c.text);
        EXPECT_EQ(after, c.pointAfter);
    }

    // A polygon moves to its point 0 and draws all its points from there,
    // the first line to point 0 itself; its outline is closed by the figure,
    // the last point first.
    std::string polygon;
    // The callback fills in the expected text as it draws. This works whichever argument is
    // evaluated first, because the comparison takes the string by reference and reads it only
    // after the page is finished.
    EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) {
        // The figure is read before it is sent, so the expected text does not depend on what
        // sending does to it.
        auto* figure = new GPolygonGraphic(triangle.list(), nullptr, 0);
        const GPoint first = figure->point(0);
        const uint32_t count = figure->pointCount();
        // Three corners become four points, because the figure stores the closing point as well.
        EXPECT_EQ(count, 4u);
        polygon = "O\r\n" + std::to_string(first.x()) + " " + std::to_string(first.y()) + " Q\r\n" +
            std::to_string(count) + " c M\r\n";
        // All four points are written although the move has already gone to the first one. An open
        // line differs here: it leaves its start out of the count and out of the list.
        for (uint32_t i = 0; i < count; ++i)
            polygon += std::to_string(figure->point(i).x()) + " " + std::to_string(figure->point(i).y()) + " ";
        polygon += "N\r\nP\r\n";
        EXPECT_EQ(p.send(figure), -1);
    }),
        polygon);
}

// Only the outermost path opens and paints: the expected text has a single O at its start and a
// single P at its end, although two paths and three figures were sent. Inside a path a rectangle
// is written with BP instead of the painting B.
TEST(PostScriptDrawingTest, FiguresInAPathOnlyAddToIt)
{
    // The line continues from the current point, so there is no move before it and both of its
    // points are counted, as 2 c.
    Points to({{100, 100}, {200, 50}});
    const auto nested = [&] {
        auto* inner = new GPathGraphic(nullptr, 0);
        inner->insert(new GRectangleGraphic(GRect(1, 2, 3, 4), nullptr, 0));
        inner->insert(new GPolyLineToGraphic(to.list(), nullptr, 0));
        inner->setClosed();
        auto* outer = new GPathGraphic(nullptr, 0);
        outer->insert(new GRectangleGraphic(GRect(5, 6, 7, 8), nullptr, 0));
        outer->insert(inner);
        // Both paths are closed, yet N appears once in the result.
        outer->setClosed();
        return outer;
    };
    EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) { EXPECT_EQ(p.send(nested()), -1); }),
        "O\r\n2 2 5 6 BP\r\n2 2 1 2 BP\r\n2 c M\r\n100 100 200 50 N\r\nP\r\n");
}

// Each case puts its attributes into an otherwise empty bundle and draws the same rectangle, so
// whatever precedes the rectangle's text comes from those attributes. Cap and joint numbers are
// written as PostScript counts them, which is not how the engine counts caps: engine caps 0, 1 and
// 2 become 1, 2 and 0. Fill modes 0 and 1 are likewise swapped on the way out. Values without a
// PostScript counterpart write nothing and leave the setting as it was.
TEST(PostScriptDrawingTest, LineAttributesAndFillModes)
{
    const struct {
        const char* name;
        std::function<void(GGraphicBundle&)> set;
        // The miter joint needs two lines, its limit and then join 0, which is PostScript's miter
        // join. The limit loses its fraction and is not rounded up.
        std::string attributes;  // written before the figure
    } cases[] = {
        {"fill mode 0 fills even-odd", [](GGraphicBundle& b) { b.setFillMode(new GFillMode(0, 0)); }, "1 T\r\n"},
        {"fill mode 1 fills non-zero", [](GGraphicBundle& b) { b.setFillMode(new GFillMode(1, 0)); }, "0 T\r\n"},
        {"fill mode 2 writes nothing", [](GGraphicBundle& b) { b.setFillMode(new GFillMode(2, 0)); }, ""},
        {"round caps", [](GGraphicBundle& b) { b.setCap(new GCap(0, 0)); }, "1 AH\r\n"},
        {"square caps", [](GGraphicBundle& b) { b.setCap(new GCap(1, 0)); }, "2 AH\r\n"},
        {"butt caps", [](GGraphicBundle& b) { b.setCap(new GCap(2, 0)); }, "0 AH\r\n"},
        {"another cap writes nothing", [](GGraphicBundle& b) { b.setCap(new GCap(7, 0)); }, ""},
        {"a joint", [](GGraphicBundle& b) { b.setJoin(new GJoint(2, 0)); }, "2 AI\r\n"},
        {"a miter limit of 10.75 is 10", [](GGraphicBundle& b) { b.setJoin(new GMiterJoint(10.75f, 0)); },
            "10 AJ\r\n0 AI\r\n"},
        {"a dashed pen",
            [](GGraphicBundle& b) {
                // The 2 is the number of dash lengths in the array, and the 6 is the width that
                // comes out before V. The black paint is written as the single level 0, since
                // these settings ask for no colour.
                b.setPen(new GDashedPen(new int16_t[2] {40, 20}, 2, 6, rgb(0, 0, 0), 5, 0));
            },
            "[40 20 ]W\r\n6 V\r\n1 AK\r\n0 J\r\n"},
        {"no pen and no brush",
            [](GGraphicBundle& b) {
                b.setPen(new GNoPen(0));
                b.setBrush(new GNoBrush(0));
            },
            "I\r\nE\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bundle and the printer are new for each case, so no attribute can seem unchanged
        // because an earlier case already wrote it.
        auto* bundle = new GGraphicBundle;
        c.set(*bundle);
        const std::string body = drawnOnPage([&](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(10, 20, 110, 70), bundle, 0)), -1);
        });
        EXPECT_EQ(body, c.attributes + "O\r\n100 50 10 20 B\r\n");
    }
}

// Mode 1 turns each colour into one level and mode 0 keeps its three components. Pure green
// becomes 150 and pure red 76, about 59 and 30 percent of 255. The brush is written before the
// pen, and a plain pen first writes an empty dash array, which makes the line solid after any
// dashed one.
TEST(PostScriptDrawingTest, GreyOutputTurnsColoursIntoLevels)
{
    const struct {
        int16_t colorMode;
        std::string text;
    } cases[] = {
        // Grey: the brush selects the grey image space, the pen the RGB one.
        {1, "0 AK\r\n150 F\r\n[]W\r\n3 V\r\n1 AK\r\n76 J\r\nO\r\n100 50 10 20 B\r\n"},
        {0, "1 AK\r\n0 255 0 H\r\n[]W\r\n3 V\r\n1 AK\r\n255 0 0 L\r\nO\r\n100 50 10 20 B\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorMode);
        auto* bundle = new GGraphicBundle;
        // Two different pure colours show in the text which of them went to the brush and which to
        // the pen.
        bundle->setBrush(new GBrush(rgb(0, 255, 0), 0));
        bundle->setPen(new GPen(3, rgb(255, 0, 0), 0));
        EXPECT_EQ(drawnOnPage(
                      [&](PostScriptPrinter& p) {
                          EXPECT_EQ(p.send(new GRectangleGraphic(GRect(10, 20, 110, 70), bundle, 0)), -1);
                      },
                      psSettings({{eAttr_ColorMode, c.colorMode}})),
            c.text);
    }
}

// The clip must be complete before the figure, so its text stands in front of the rectangle's.
// Several rectangles are gathered into one path and clipped once, because clipping to each in turn
// would leave only their intersection, which is empty for these two boxes.
TEST(PostScriptDrawingTest, ClipsStartFromThePageClip)
{
    // The boxes do not touch. The second, (6, 6, 9, 9), is written as 3 3 6 6: width, height, left
    // and top.
    std::vector<GRect> boxes {GRect(0, 0, 5, 5), GRect(6, 6, 9, 9)};
    auto* path = new GPathGraphic(nullptr, 0);
    path->insert(new GRectangleGraphic(GRect(1, 2, 3, 4), nullptr, 0));
    const struct {
        const char* name;
        // These are made together with the table, not by a factory, so each one may go into one
        // bundle only.
        GAttribute* clip;
        std::string text;
    } cases[] = {
        {"two rectangles build one path and clip once", new GClipToRectangle(boxes, 0, 1, 0),
            "1 U\r\nO\r\n5 5 0 0 BP\r\n3 3 6 6 BP\r\n0 e AG\r\n"},
        {"one rectangle uses the rectangle clip", new GClipToRectangle(GRect(10, 20, 30, 60), 1, 0, 0),
            "0 U\r\n1 e 20 40 10 20 CB\r\n"},
        {"a path clips without painting", new GClipToPath(path, 5, 2, 0), "O\r\n2 2 1 2 BP\r\n0 e AG\r\n"},
        {"the page", new GClipToPage(0), "Y\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bundle = new GGraphicBundle;
        bundle->setClip(c.clip);
        EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(10, 20, 110, 70), bundle, 0)), -1);
        }),
            c.text + "O\r\n100 50 10 20 B\r\n");
    }
}

// The first point gives the line's base x and its y, and each later point is the start and end of
// a run. The runs 10 to 20 and 30 to 35 at y 40 give start 10 40, the count 2, then gap and length
// pairs: 0 10 for the first, 10 5 for the second. The first gap is 0 because the start already
// stands at the first run.
TEST(PostScriptDrawingTest, ScanLinesWriteGapsAndLengths)
{
    Points runs({{0, 40}, {10, 20}, {30, 35}});
    Points empty({{0, 40}});
    EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) {
        EXPECT_EQ(p.send(new GStartScanLine(nullptr, 0)), -1);
        // The block stays open between commands, and only the end command closes it.
        EXPECT_TRUE(p.generator->isScanLineBlockOpen());
        EXPECT_EQ(p.send(new GScanLineGraphic(runs.list(), nullptr, 0)), -1);
        // A line with a base point but no runs must write nothing, not even a count of 0.
        EXPECT_EQ(p.send(new GScanLineGraphic(empty.list(), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GEndScanLine(nullptr, 0)), -1);
        EXPECT_FALSE(p.generator->isScanLineBlockOpen());
    }),
        std::string("\0\r\nS\r\n10 40 2 0 10 10 5 \0\r\n", 27));
}

// The printer is driven by hand here, because the transform has to be visited between the document
// start and the first page, a moment drawnOnPage gives no access to.
TEST(PostScriptDrawingTest, TransformsApplyOnlyInsideAPage)
{
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    // The pointer is kept after the bundle has the transform, so the same object can be visited
    // directly first and reached through the figure later.
    auto* transform = new GTransformAttribute(90, GPoint(100, 200), GScaleFactors(0.5f, 0.5f));
    auto* bundle = new GGraphicBundle;
    bundle->insert(transform);
    // Before the first page nothing is written and the transform stays
    // changed.
    EXPECT_EQ(printer.generator->visitTransformAttribute(transform), 0);
    EXPECT_TRUE(printer.channel.data.empty());
    // If the early visit cleared this mark, the transform would count as already sent and the page
    // would be drawn without it.
    EXPECT_NE(transform->isChanged(), 0);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.send(new GRectangleGraphic(GRect(10, 20, 110, 70), bundle, 0)), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    // pageBody removes one copy of the device-dot matrix, so the one expected here is a second
    // copy, written for the transform to start from. The scale is 72 over 600, cut to .1199, and
    // negative in y because device dots count downwards from the top at 792 points. The angle of
    // 90 is written as -90.
    EXPECT_EQ(pageBody(printer.text()),
        "AF\r\n0 792 AE\r\n.1199 -.1199 AC\r\n100 200 AE\r\n-90 AD\r\n.5000 .5000 AC\r\nO\r\n100 50 10 20 B\r\n");
    EXPECT_TRUE(RendersCleanly(printer.job()));
}

}  // namespace postscript_drawing_test
