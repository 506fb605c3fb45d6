/*
 * Checks how figure commands split a point list into start point, end point, corner size and
 * remaining points, when they borrow or copy those points, and how the bounding box, equivalence,
 * dispatch and stored bytes follow from that. Most figures are built over a vector owned by the
 * test, which must outlive them unless they own their points. A table with one entry for each
 * figure class feeds both the dispatch and the storage test, so a class added there gets both. The
 * last tests feed damaged or foreign bytes to the reader.
 */
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"

#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/commands/StoredCommandBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::test::bin;
using kv::test::commandHeader;
using kv::test::hex;
using kv::test::leWord;
using kv::test::restoredCommand;
using kv::test::storedCommand;
using kv::test::u16;

using kv::test::kNoKey;

// Copies the points left in the list, without a start or end point that the constructor took off
// the front. A count of zero gives an empty vector.
std::vector<GPoint> pointsOf(const GFigureGraphic& figure)
{
    return {figure.pointList().first(), figure.pointList().first() + figure.pointCount()};
}

// A figure over the caller's points, which it borrows.
template <class Figure>
std::unique_ptr<Figure> polyFigure(std::vector<GPoint>& points)
{
    // The list refers to the vector's storage without copying it. Resizing or destroying the
    // vector while a borrowing figure is in use would leave the figure with a dangling pointer.
    const GPointList list(points.data(), static_cast<uint32_t>(points.size()));
    return std::make_unique<Figure>(list, nullptr, kNoKey);
}

TEST(FigureGraphicTest, ConstructorsTakeTheirPointsOffTheFront)
{
    const GPoint s(1, 2), a(-5, 7), b(9, -3), c(4, 4);
    {
        std::vector<GPoint> pts {s, a, b};
        const auto line = polyFigure<GPolyLineGraphic>(pts);
        EXPECT_EQ(line->startPoint(), s);
        EXPECT_EQ(pointsOf(*line), (std::vector<GPoint> {a, b}));
        // The box runs from -5 (a) to 9 (b) across and from -3 (b) to 7 (a) down. The start point
        // (1, 2) lies inside and does not widen it.
        EXPECT_EQ(line->boundingBox(), GRect(-5, -3, 9, 7));
        // Borrowed: the figure reads the caller's array in place.
        EXPECT_EQ(line->pointList().first(), pts.data() + 1);
        EXPECT_EQ(line->pointList().owned(), 0);
    }
    {
        std::vector<GPoint> pts {s};
        const auto line = polyFigure<GPolyLineGraphic>(pts);
        EXPECT_EQ(line->startPoint(), s);
        EXPECT_EQ(line->pointCount(), 0u);
        // With the only point used as the start, no points remain and the box stays empty instead
        // of shrinking to the start point.
        EXPECT_EQ(line->boundingBox(), GRect());
    }
    {
        std::vector<GPoint> pts {a, b};
        const auto lineTo = polyFigure<GPolyLineToGraphic>(pts);
        // This class takes no start point, so it keeps a zero one and leaves both points in the
        // list. The box below would look the same without its (0, 0) seed, since that lies inside;
        // SetPointListMakesTheBoxBeWorkedOutAgain is where the seed shows.
        EXPECT_EQ(lineTo->startPoint(), GPoint());
        EXPECT_EQ(pointsOf(*lineTo), pts);
        // Figures without a start point of their own seed the box at (0, 0).
        EXPECT_EQ(lineTo->boundingBox(), GRect(-5, -3, 9, 7));
    }
    {
        // A curve takes three points and the count rounds down. Of these eight points one becomes
        // the start, and the remaining seven give two curves with one point over. The class tested
        // next takes no start, so its seven points also give two.
        std::vector<GPoint> pts {s, a, b, c, a, b, c, s};
        EXPECT_EQ(polyFigure<GPolyBezierGraphic>(pts)->bezierCount(), 2u);
        std::vector<GPoint> seven {a, b, c, a, b, c, s};
        EXPECT_EQ(polyFigure<GPolyBezierToGraphic>(seven)->bezierCount(), 2u);
    }
    {
        std::vector<GPoint> pts {s, a};
        const GRect box(0, 0, 100, 50);
        // Both points are taken as start and end, leaving the list empty. The box is the given
        // rectangle as it stands: the end point (-5, 7) lies outside it and does not widen it.
        const GArcGraphic arc(box, GPointList(pts.data(), 2), 1, nullptr, kNoKey);
        EXPECT_EQ(arc.startPoint(), s);
        EXPECT_EQ(arc.endPoint(), a);
        EXPECT_EQ(arc.pointCount(), 0u);
        EXPECT_EQ(arc.arcDirection(), 1);
        EXPECT_EQ(arc.boundingBox(), box);
    }
    {
        // The single point is taken as the corner size, not as a position, so it leaves the list
        // too. Direction 2 is what a figure has when its constructor is given none.
        std::vector<GPoint> corner {GPoint(6, 8)};
        const GRoundedRectangleGraphic rounded(GRect(0, 0, 50, 60), GPointList(corner.data(), 1), nullptr, kNoKey);
        EXPECT_EQ(rounded.cornerSize(), GPoint(6, 8));
        EXPECT_EQ(rounded.pointCount(), 0u);
        EXPECT_EQ(rounded.arcDirection(), 2);
    }
}

TEST(FigureGraphicTest, AListTooShortForWhatTheClassTakesLeavesZeros)
{
    std::vector<GPoint> one {GPoint(3, 4)};
    // A pie wants a start and an end, but the list has one point. The start gets it and the end
    // stays zero; nothing is read past the end of the list.
    const GPieGraphic pie(GRect(0, 0, 9, 9), GPointList(one.data(), 1), 0, nullptr, kNoKey);
    EXPECT_EQ(pie.startPoint(), GPoint(3, 4));
    EXPECT_EQ(pie.endPoint(), GPoint());
    const GPolyLineGraphic empty(GPointList(), nullptr, kNoKey);
    EXPECT_EQ(empty.startPoint(), GPoint());
    EXPECT_EQ(empty.pointCount(), 0u);
}

TEST(FigureGraphicTest, APolygonIsClosedOnlyWhenItsEndsDiffer)
{
    const GPoint a(0, 0), b(4, 0), c(4, 4);
    std::vector<GPoint> open {a, b, c};
    const auto closed = polyFigure<GPolygonGraphic>(open);
    // Closing puts the last point in front: a, b, c becomes c, a, b, c. The longer list needs an
    // array of its own, so the figure owns its points although the caller's list was only
    // borrowed.
    EXPECT_EQ(pointsOf(*closed), (std::vector<GPoint> {c, a, b, c}));
    EXPECT_EQ(closed->pointList().owned(), 1);

    // First and last point are equal, so nothing is added and the figure goes on reading the
    // caller's array in place.
    std::vector<GPoint> shut {a, b, a};
    const auto kept = polyFigure<GPolygonGraphic>(shut);
    EXPECT_EQ(pointsOf(*kept), shut);
    EXPECT_EQ(kept->pointList().first(), shut.data());
    EXPECT_EQ(kept->pointList().owned(), 0);

    // An empty list has no ends to compare and must stay empty.
    const GPolygonGraphic none(GPointList(), nullptr, kNoKey);
    EXPECT_EQ(none.pointCount(), 0u);
}

TEST(FigureGraphicTest, OwnedPointsAreCopiedAndBorrowedOnesCopiedOnlyByOwnData)
{
    std::vector<GPoint> pts {GPoint(1, 1), GPoint(2, 2), GPoint(3, 3)};
    GPointList owning(pts.data(), 3);
    // From here the list has an array of its own and frees it itself. ASSERT is used because the
    // rest of the test means nothing if the copy failed.
    ASSERT_EQ(owning.makeOwned(), 1);
    const GPolyLineToGraphic fromOwned(owning, nullptr, kNoKey);
    EXPECT_EQ(fromOwned.pointList().owned(), 1);
    // If figure and list shared the array, both would free it. An owned list is therefore always
    // copied into the figure here, never shared.
    EXPECT_NE(fromOwned.pointList().first(), owning.first());

    const auto borrowing = polyFigure<GPolyLineToGraphic>(pts);
    borrowing->ownData();
    EXPECT_EQ(borrowing->pointList().owned(), 1);
    // Changes the caller's array after ownData. The figure must still read (1, 1), which shows
    // that it no longer looks at that array.
    pts[0] = GPoint(-9, -9);
    EXPECT_EQ(borrowing->point(0), GPoint(1, 1));
}

TEST(FigureGraphicTest, ACopyDrawsTheSameFigureAndOwnsWhatItsSourceOwned)
{
    const GPoint s(1, 1), a(2, 5), b(3, -1), c(7, 0);
    std::vector<GPoint> pts {s, a, b, c};
    const auto line = polyFigure<GPolyLineGraphic>(pts);
    const std::unique_ptr<GPolyLineGraphic> copy(static_cast<GPolyLineGraphic*>(line->copy()));
    EXPECT_EQ(copy->startPoint(), s);
    EXPECT_EQ(pointsOf(*copy), (std::vector<GPoint> {a, b, c}));
    // The source only borrows, so the copy borrows the same array, and both depend on the vector
    // staying alive.
    EXPECT_EQ(copy->pointList().first(), line->pointList().first());
    EXPECT_TRUE(copy->isEquivalent(line.get()));

    // From now on the source owns its points, so copies made below must get an array of their own.
    line->ownData();
    {
        const GPolyLineGraphic second(*line);
        EXPECT_EQ(second.pointList().owned(), 1);
        EXPECT_NE(second.pointList().first(), line->pointList().first());
    }
    // Read after the second copy is gone. Had that copy shared the array, its destructor would
    // have freed the points used here. Index 2 is c because the start point is not in the list.
    EXPECT_EQ(line->point(2), c);

    // Assignment takes the points by the same rule and the box as it stands.
    std::vector<GPoint> other {GPoint(0, 0), GPoint(50, 50)};
    // The target starts with other points, the far one at (50, 50), so leftovers of its old
    // geometry would show in the comparisons below. The source's box is asked for before the
    // assignment so that there is a worked-out box to take over.
    auto target = polyFigure<GPolyLineGraphic>(other);
    (void)line->boundingBox();
    *target = *line;
    EXPECT_EQ(pointsOf(*target), pointsOf(*line));
    EXPECT_EQ(target->boundingBox(), line->boundingBox());
}

TEST(FigureGraphicTest, SetPointListMakesTheBoxBeWorkedOutAgain)
{
    std::vector<GPoint> first {GPoint(0, 0), GPoint(1, 1)};
    auto lineTo = polyFigure<GPolyLineToGraphic>(first);
    // Asking for the box here matters: it gets worked out for the first points, so a stale result
    // could show after the list is replaced.
    EXPECT_EQ(lineTo->boundingBox(), GRect(0, 0, 1, 1));
    std::vector<GPoint> second {GPoint(-4, 2), GPoint(8, 3)};
    lineTo->setPointList(GPointList(second.data(), 2));
    // The points (-4, 2) and (8, 3) together with the (0, 0) seed give a top edge of 0. Without
    // the seed it would be 2.
    EXPECT_EQ(lineTo->boundingBox(), GRect(-4, 0, 8, 3));
}

TEST(FigureGraphicTest, EquivalenceComparesGeometryNotTheBox)
{
    std::vector<GPoint> pts {GPoint(1, 2), GPoint(3, 4), GPoint(5, 6)};
    // The second vector has the same values at another address, so the figures can match only by
    // content.
    std::vector<GPoint> same = pts;
    const auto a = polyFigure<GPolyLineGraphic>(pts);
    const auto b = polyFigure<GPolyLineGraphic>(same);
    (void)a->boundingBox();
    // At this point a has worked out its box and b has not. Checking both directions shows that
    // this difference does not count on either side.
    EXPECT_TRUE(a->isEquivalent(b.get()));
    EXPECT_TRUE(b->isEquivalent(a.get()));

    // The figure b borrows this vector, so the change reaches it without a call: its last point is
    // now (5, 7) against (5, 6) in a.
    same[2] = GPoint(5, 7);
    EXPECT_FALSE(a->isEquivalent(b.get()));
    // Same points, another class.
    EXPECT_FALSE(a->isEquivalent(polyFigure<GPolyBezierGraphic>(pts).get()));
    // Only the direction differs.
    const GEllipseGraphic clockwise(GRect(0, 0, 4, 4), 0, nullptr, kNoKey);
    const GEllipseGraphic counter(GRect(0, 0, 4, 4), 1, nullptr, kNoKey);
    EXPECT_FALSE(clockwise.isEquivalent(&counter));
    // polygonMode takes no part.
    auto bezier = polyFigure<GPolyBezierGraphic>(pts);
    bezier->setPolygonMode(1);
    EXPECT_TRUE(bezier->isEquivalent(polyFigure<GPolyBezierGraphic>(pts).get()));
}

// Every figure class, its hook and its stored bytes after the command part.
struct FigureCase {
    // Must be spelled exactly as HookLog logs it, since the dispatch test compares the two
    // strings. It also names the case in failure messages.
    const char* hook;
    RWClassID id;
    // Makes a new figure on each call, so the tests that share the table cannot affect each
    // other's figures.
    std::function<std::unique_ptr<GFigureGraphic>()> make;
    // Begins at the figure part's version word and ends with the class's own version word. The
    // storage test puts the command header and the graphic part's version word in front.
    std::string figureBytes;
};

// The figure part's trailing block: box, start, end and corner size.
std::string figureGeometry(std::initializer_list<int16_t> tenValues)
{
    std::string bytes;
    // A negative value is stored in two's complement, low byte first, so -1 becomes FF FF. The
    // number of values is not checked: the ellipse passes only six because it writes its four box
    // values as raw bytes.
    for (int16_t v : tenValues)
        bytes += u16(static_cast<uint16_t>(v));
    return bytes;
}

std::vector<FigureCase> figureCases()
{
    // The vectors must be static because the figures only borrow from them and are made by the
    // lambdas after this function has returned.
    static std::vector<GPoint> arcEnds {GPoint(100, 25), GPoint(0, 25)};
    static std::vector<GPoint> corner {GPoint(2, 3)};
    // The first point becomes the start and appears in the geometry block, not among the stored
    // points. The other two show sign and byte order: -4 is stored as FC FF and 0x1234 as 34 12.
    static std::vector<GPoint> line {GPoint(1, 2), GPoint(3, -4), GPoint(0x1234, 5)};
    // No start point is taken, so both points are stored and the start in the geometry stays zero.
    static std::vector<GPoint> lineTo {GPoint(1, 1), GPoint(2, 2)};
    // Used twice: one class gets all four points and takes the first as its start, the other gets
    // just the last three. Both therefore store the same three points.
    static std::vector<GPoint> bezier {GPoint(0, 0), GPoint(1, 0), GPoint(2, 1), GPoint(3, 3)};
    // The ends differ, so the stored polygon has four points, with (4, 4) written in front as well
    // as at the end.
    static std::vector<GPoint> polygon {GPoint(0, 0), GPoint(4, 0), GPoint(4, 4)};
    const GRect arcBox(0, 0, 100, 50);
    const auto ends = [] { return GPointList(arcEnds.data(), 2); };
    // Version 1, direction, point count.
    const auto head = [](int32_t direction, uint32_t count) {
        return leWord(1) + leWord(static_cast<uint32_t>(direction)) + leWord(count);
    };
    // Shared by arc, chord and pie. The two points end up as start (100, 25) and end (0, 25),
    // which is why these cases store a point count of 0. The leading word is 1 for the classes
    // given their box, while the point-built ones store 0 there and a zero box.
    const std::string arcTail = leWord(1) + figureGeometry({0, 0, 100, 50, 100, 25, 0, 25, 0, 0}) + leWord(1);
    return {
        {"Arc", 652, [=] { return std::make_unique<GArcGraphic>(arcBox, ends(), 1, nullptr, kNoKey); },
            head(1, 0) + arcTail},
        {"Chord", 654, [=] { return std::make_unique<GChordGraphic>(arcBox, ends(), 1, nullptr, kNoKey); },
            head(1, 0) + arcTail},
        {"Pie", 656, [=] { return std::make_unique<GPieGraphic>(arcBox, ends(), 1, nullptr, kNoKey); },
            head(1, 0) + arcTail},
        {"Ellipse", 655, [] { return std::make_unique<GEllipseGraphic>(GRect(-1, -2, 3, 4), 0, nullptr, kNoKey); },
            head(0, 0) + leWord(1) + bin({0xFF, 0xFF, 0xFE, 0xFF, 0x03, 0x00, 0x04, 0x00}) +
                figureGeometry({0, 0, 0, 0, 0, 0}) + leWord(1)},
        {"Rectangle", 659, [] { return std::make_unique<GRectangleGraphic>(GRect(10, 20, 30, 40), nullptr, kNoKey); },
            head(2, 0) + leWord(1) + figureGeometry({10, 20, 30, 40, 0, 0, 0, 0, 0, 0}) + leWord(1)},
        {"RoundedRectangle", 660,
            [] {
                // The point (2, 3) is taken as the corner size and comes last in the geometry
                // block.
                return std::make_unique<GRoundedRectangleGraphic>(
                    GRect(0, 0, 8, 8), GPointList(corner.data(), 1), nullptr, kNoKey);
            },
            head(2, 0) + leWord(1) + figureGeometry({0, 0, 8, 8, 0, 0, 0, 0, 2, 3}) + leWord(1)},
        {"PolyLine", 658,
            [] { return std::make_unique<GPolyLineGraphic>(GPointList(line.data(), 3), nullptr, kNoKey); },
            head(2, 2) + bin({0x03, 0x00, 0xFC, 0xFF, 0x34, 0x12, 0x05, 0x00}) + leWord(0) +
                figureGeometry({0, 0, 0, 0, 1, 2, 0, 0, 0, 0}) + leWord(1)},
        {"PolyLineTo", 663,
            [] { return std::make_unique<GPolyLineToGraphic>(GPointList(lineTo.data(), 2), nullptr, kNoKey); },
            head(2, 2) + bin({0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00}) + leWord(0) +
                figureGeometry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + leWord(1)},
        {"PolyBezier", 653,
            [] { return std::make_unique<GPolyBezierGraphic>(GPointList(bezier.data(), 4), nullptr, kNoKey); },
            head(2, 3) + bin({0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x03, 0x00}) + leWord(0) +
                figureGeometry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + leWord(1)},
        {"PolyBezierTo", 662,
            [] { return std::make_unique<GPolyBezierToGraphic>(GPointList(bezier.data() + 1, 3), nullptr, kNoKey); },
            head(2, 3) + bin({0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x03, 0x00}) + leWord(0) +
                figureGeometry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + leWord(1)},
        {"Polygon", 657,
            [] { return std::make_unique<GPolygonGraphic>(GPointList(polygon.data(), 3), nullptr, kNoKey); },
            head(2, 4) +
                bin({0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00}) +
                leWord(0) + figureGeometry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + leWord(1)},
    };
}

TEST(FigureGraphicTest, EachFigureCallsItsOwnHookWithItself)
{
    for (const auto& c : figureCases()) {
        SCOPED_TRACE(c.hook);
        const auto figure = c.make();
        EXPECT_EQ(figure->isA(), c.id);
        // Covers the figure's own class and its ancestors up to the root of persistent objects.
        // The path graphic below is a command too, but no ancestor of these figures.
        for (RWClassID kind : {c.id, ClassID::GFigureGraphic, ClassID::GCommand, ClassID::MPersistentObject})
            EXPECT_TRUE(figure->isKindOf(kind)) << kind;
        EXPECT_FALSE(figure->isKindOf(ClassID::GPathGraphic));
        kv::test::HookLog device;
        // Every hook answers 9 here, so the status alone cannot tell which one ran. The logged
        // name and address settle that.
        device.status = 9;
        EXPECT_EQ(figure->accept(&device), 9);
        ASSERT_EQ(device.calls.size(), 1u);
        EXPECT_EQ(device.calls[0].hook, c.hook);
        EXPECT_EQ(device.calls[0].command, figure.get());
    }
}

TEST(FigureGraphicTest, ADeviceFailureTravelsOnAsAnErrorCommandCarryingIt)
{
    kv::test::HookLog device;
    // No answer is scripted for a single hook, so the log returns this status for the rectangle,
    // and process must carry it into the error command unchanged.
    device.status = 601;
    const MHandle<GCommand> figure(new GRectangleGraphic(GRect(0, 0, 5, 5), nullptr, kNoKey));
    const MHandle<GCommand> result(device.process(figure.get()));
    ASSERT_NE(result.get(), nullptr);
    ASSERT_EQ(result->isA(), ClassID::GErrorCommand);
    const auto& error = static_cast<const GErrorCommand&>(*result);
    EXPECT_EQ(error.errorCode(), 601);
    EXPECT_EQ(error.command(), figure.get());

    device.status = 0;
    // Once the device succeeds, the very same object comes back, compared by address, and not a
    // copy or a wrapper.
    EXPECT_EQ(MHandle<GCommand>(device.process(figure.get())).get(), figure.get());
}

TEST(FigureGraphicTest, StoredFormsAreExactAndRoundTrip)
{
    for (const auto& c : figureCases()) {
        SCOPED_TRACE(c.hook);
        const auto figure = c.make();
        // A new object has a serial number of its own, so it is fixed here to match the 7 in the
        // expected header.
        figure->setSerialNumber(7);
        const std::string expected = commandHeader(c.id, 7) + leWord(1) + c.figureBytes;
        const std::string bytes = storedCommand(*figure);
        EXPECT_EQ(bytes, expected) << hex(bytes);
        // The stored form has 6 bytes in front that binaryStoreSize does not count.
        EXPECT_EQ(bytes.size(), 6 + figure->binaryStoreSize());

        const auto back = restoredCommand(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isA(), c.id);
        EXPECT_TRUE(back->isEquivalent(figure.get()));
        const auto& restored = static_cast<const GFigureGraphic&>(*back);
        // A restored figure has no caller's array to borrow, so it must own the points it read.
        // With no points there is no array, and the list counts as not owned.
        EXPECT_EQ(restored.pointList().owned(), restored.pointCount() != 0 ? 1 : 0);
        EXPECT_EQ(storedCommand(*back), bytes);
        // The box comes last, after both saves. The point-built cases are expected to be stored
        // with a zero box, that is, before it has been worked out.
        EXPECT_EQ(restored.boundingBox(), figure->boundingBox());
    }
}

TEST(FigureGraphicTest, DamagedStoredFiguresFailWithoutAnObject)
{
    std::vector<GPoint> pts {GPoint(1, 2), GPoint(3, 4), GPoint(5, 6)};
    const auto line = polyFigure<GPolyLineGraphic>(pts);
    const std::string bytes = storedCommand(*line);
    // Tries each proper prefix, from no bytes up to all but the last one. The full length is left
    // out because it restores normally.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(restoredCommand(bytes.substr(0, n)), nullptr);
    }
    // A point count far beyond the bytes left is refused before allocating.
    std::string huge = bytes;
    // The count follows three words of 4 bytes each: the graphic part's version, the figure part's
    // version and the direction. The header call serves only for its length, so this relies on a
    // header being equally long for any class id and serial number.
    const size_t countAt = commandHeader(0, 0).size() + 4 + 4 + 4;
    // At 4 bytes a point this count needs 2 to the power of 32 bytes, which wraps to 0 in 32-bit
    // arithmetic. A size check done in 32 bits would let it through.
    huge.replace(countAt, 4, leWord(0x40000000));
    EXPECT_EQ(restoredCommand(huge), nullptr);
}

TEST(FigureGraphicTest, AnotherFigureVersionKeepsTheDefaultGeometry)
{
    // Graphic part, then a figure part of version 2 with nothing after its
    // version word, then the class's own version word.
    const std::string bytes = commandHeader(658, 7) + leWord(1) + leWord(2) + leWord(1);
    // The reader must take nothing more from the figure part once it sees version 2. Reading on
    // for a direction would swallow the class's version word and then run out of bytes.
    const auto back = restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    const auto& figure = static_cast<const GFigureGraphic&>(*back);
    EXPECT_EQ(figure.pointCount(), 0u);
    EXPECT_EQ(figure.startPoint(), GPoint());
    // The default direction is 2, not 0, so it has to be set even though nothing was read for it.
    EXPECT_EQ(figure.arcDirection(), 2);
    EXPECT_EQ(figure.boundingBox(), GRect());
}

}  // namespace
