#pragma once
#include "engine/foundation/GPoint.h"

#include <cstdint>

// A rectangle in 16-bit signed device coordinates, laid out as its top-left
// and bottom-right points. It need not be normalised: right may be less than
// left. It is empty when left equals right or top equals bottom.
class GRect {
public:
    GRect() = default;
    GRect(const int16_t& left, const int16_t& top, const int16_t& right, const int16_t& bottom)
        : m_topLeft(left, top), m_bottomRight(right, bottom)
    { }
    GRect(const GPoint& topLeft, const GPoint& bottomRight) : m_topLeft(topLeft), m_bottomRight(bottomRight) { }

    int16_t left() const { return m_topLeft.x(); }
    int16_t top() const { return m_topLeft.y(); }
    int16_t right() const { return m_bottomRight.x(); }
    int16_t bottom() const { return m_bottomRight.y(); }
    void setLeft(int16_t value) { m_topLeft.setX(value); }
    void setTop(int16_t value) { m_topLeft.setY(value); }
    void setRight(int16_t value) { m_bottomRight.setX(value); }
    void setBottom(int16_t value) { m_bottomRight.setY(value); }
    const GPoint& topLeft() const { return m_topLeft; }
    const GPoint& bottomRight() const { return m_bottomRight; }
    void setTopLeft(const GPoint& point) { m_topLeft = point; }
    void setBottomRight(const GPoint& point) { m_bottomRight = point; }

    // Right minus left and bottom minus top, in 16 bits; negative when not
    // normalised.
    int16_t width() const { return static_cast<int16_t>(right() - left()); }
    int16_t height() const { return static_cast<int16_t>(bottom() - top()); }
    // Swaps left/right and top/bottom where they are reversed.
    void normalize();
    // Moves the rectangle by the point, in 16-bit arithmetic.
    void offset(const GPoint& by);
    bool isEmpty() const { return left() == right() || top() == bottom(); }

    friend bool operator==(const GRect&, const GRect&) = default;

private:
    GPoint m_topLeft;
    GPoint m_bottomRight;
};

// The overlap of two rectangles, or the all-zero rectangle when they do not
// overlap (touching along an edge or at a corner is no overlap).
GRect IntersectRects(const GRect& a, const GRect& b);
