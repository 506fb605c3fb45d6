#pragma once
#include <cstdint>

// A point in 16-bit signed device coordinates.
class GPoint {
public:
    GPoint() = default;
    GPoint(int16_t x, int16_t y) : m_x(x), m_y(y) { }

    int16_t x() const { return m_x; }
    int16_t y() const { return m_y; }
    // Each setter answers the new value.
    int16_t setX(int16_t x) { return m_x = x; }
    int16_t setY(int16_t y) { return m_y = y; }
    void set(int16_t x, int16_t y)
    {
        m_x = x;
        m_y = y;
    }

    friend bool operator==(const GPoint&, const GPoint&) = default;

private:
    int16_t m_x = 0;
    int16_t m_y = 0;
};
