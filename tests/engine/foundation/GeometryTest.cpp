/*
 * Pins down the integer geometry of GRect and GPoint, and the defaults of GScaleFactors.
 * Rectangles are built from 16-bit sides, and the tests fix what happens at the borders: touching,
 * reversed, flat and overflowing ones. Each test stands alone and shares only the rect helper.
 */
#include "engine/foundation/GPointTriple.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/GScaleFactors.h"

#include <gtest/gtest.h>

namespace {

GRect rect(int l, int t, int r, int b)
{
    // Parameters are int so that tables can use plain literals; a value outside -32768..32767
    // would not survive the cast.
    return GRect(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b));
}

TEST(GeometryTest, IntersectRects)
{
    // The result takes the larger left and top and the smaller right and bottom. In the fourth
    // case that is max(-10, -20) = -10, max(-10, -5) = -5, min(5, 0) = 0 and min(5, 20) = 5. An
    // overlap without area answers the zero rectangle, not a flat one at the shared edge.
    const struct {
        GRect a;
        GRect b;
        GRect expected;
    } cases[] = {
        {rect(0, 0, 10, 10), rect(10, 0, 20, 10), rect(0, 0, 0, 0)},   // touching edges
        {rect(0, 0, 10, 10), rect(10, 10, 20, 20), rect(0, 0, 0, 0)},  // touching corners
        {rect(0, 0, 10, 10), rect(5, 5, 20, 20), rect(5, 5, 10, 10)},
        {rect(-10, -10, 5, 5), rect(-20, -5, 0, 20), rect(-10, -5, 0, 5)},
        {rect(0, 0, 10, 10), rect(2, 3, 4, 5), rect(2, 3, 4, 5)},  // contained
        {rect(-32768, -32768, 32767, 32767), rect(1, 2, 3, 4), rect(1, 2, 3, 4)},
        {rect(10, 0, 0, 10), rect(0, 0, 10, 10), rect(0, 0, 0, 0)},  // not normalised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.left() << ',' << c.a.top() << ',' << c.a.right() << ',' << c.a.bottom());
        EXPECT_EQ(IntersectRects(c.a, c.b), c.expected);
        // The swapped call shows that the order of the arguments does not matter.
        EXPECT_EQ(IntersectRects(c.b, c.a), c.expected);
    }
}

TEST(GeometryTest, NormalizeSwapsReversedSides)
{
    GRect r = rect(10, 20, 0, 5);
    // Extents are signed differences: 0 - 10 = -10 and 5 - 20 = -15.
    EXPECT_EQ(r.width(), -10);
    EXPECT_EQ(r.height(), -15);
    r.normalize();
    EXPECT_EQ(r, rect(0, 5, 10, 20));
    EXPECT_EQ(r.width(), 10);
}

TEST(GeometryTest, EmptyWhenEitherSideHasNoExtent)
{
    EXPECT_TRUE(rect(3, 0, 3, 100).isEmpty());
    EXPECT_EQ(rect(3, 0, 3, 100).height(), 100);
    EXPECT_TRUE(rect(0, 7, 100, 7).isEmpty());
    // Only a zero extent counts as empty; here both are -1.
    EXPECT_FALSE(rect(0, 0, -1, -1).isEmpty());
}

TEST(GeometryTest, OffsetWrapsIn16Bits)
{
    GRect r = rect(0, 0, 10, 32767);
    r.offset(GPoint(5, 1));
    // The bottom, 32767 + 1, wraps to -32768 while the other sides move normally.
    EXPECT_EQ(r, rect(5, 1, 15, -32768));
}

TEST(GeometryTest, RectIsTwoPoints)
{
    GRect r(GPoint(1, 2), GPoint(3, 4));
    EXPECT_EQ(r.topLeft(), GPoint(1, 2));
    EXPECT_EQ(r.bottomRight(), GPoint(3, 4));
    r.setBottomRight(GPoint(30, 40));
    EXPECT_EQ(r, rect(1, 2, 30, 40));
    static_assert(sizeof(GRect) == 2 * sizeof(GPoint));
    GPoint p;
    EXPECT_EQ(p.setX(-7), -7);
    EXPECT_EQ(p, GPoint(-7, 0));
    const GPointTriple triple(GPoint(1, 1), GPoint(2, 2), p);
    EXPECT_EQ(triple.third(), GPoint(-7, 0));
}

TEST(GeometryTest, DefaultScaleFactorsAreOne)
{
    EXPECT_EQ(GScaleFactors(), GScaleFactors(1.0f, 1.0f));
    GScaleFactors s;
    // The setter answers the value it stored; 2.5 is exact in a float, so comparing with == is
    // sound.
    EXPECT_EQ(s.setY(2.5f), 2.5f);
    EXPECT_NE(s, GScaleFactors());
}

}  // namespace
