/*
 * Orders, moves and intersects rectangles with 16-bit edges.
 */
#include "engine/foundation/GRect.h"

#include <algorithm>

void GRect::normalize()
{
    if (right() < left()) {
        // The copy saves the old left edge, which setLeft overwrites: left 10 and right 4 become 4
        // and 10.
        const int16_t left = this->left();
        setLeft(right());
        setRight(left);
    }
    if (bottom() < top()) {
        const int16_t top = this->top();
        setTop(bottom());
        setBottom(top);
    }
}

void GRect::offset(const GPoint& by)
{
    setLeft(static_cast<int16_t>(left() + by.x()));
    // The sum is formed as int and cut to 16 bits, so 32767 moved by 1 becomes -32768.
    setRight(static_cast<int16_t>(right() + by.x()));
    setTop(static_cast<int16_t>(top() + by.y()));
    setBottom(static_cast<int16_t>(bottom() + by.y()));
}

GRect IntersectRects(const GRect& a, const GRect& b)
{
    const int16_t left = std::max(a.left(), b.left());
    const int16_t top = std::max(a.top(), b.top());
    const int16_t right = std::min(a.right(), b.right());
    const int16_t bottom = std::min(a.bottom(), b.bottom());
    // A reversed input always fails this test and yields the zero rectangle, so callers normalise
    // first.
    if (left < right && top < bottom) {
        return GRect(left, top, right, bottom);
    }
    return GRect();
}
