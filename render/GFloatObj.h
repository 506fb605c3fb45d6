#pragma once
#include "platform/gdi/Winddi.h"

#include <cstdint>

// A real number of the rendering driver: one engine float object, made and
// operated on only through the graphics engine's FLOATOBJ_ services, so the
// driver's own code never computes with the processor's floating point.
// Values come from integers or from the bits of a 32-bit float and are read
// back the same two ways.
//
// The simulated engine keeps an IEEE double in the float object, the same
// numbers the host build computes with, so results of the two builds agree.
// The copy of the engine inside the driver keeps its own real type
// (GScaleFactors among its users) for the same reason.
class GFloatObj {
public:
    GFloatObj();  // 0.0
    explicit GFloatObj(int32_t value);
    // Only the low 16 bits: 0xFFFF is 65535.0, never -1.0.
    explicit GFloatObj(uint16_t value);

    // The value of a 32-bit float's bit pattern.
    static GFloatObj fromFloatBits(uint32_t bits);

    // The value rounded to a 32-bit float, as its bit pattern.
    uint32_t floatBits() const;
    // The value truncated toward zero.
    int32_t toLong() const;

    friend GFloatObj operator+(const GFloatObj& a, const GFloatObj& b);
    friend GFloatObj operator-(const GFloatObj& a, const GFloatObj& b);
    friend GFloatObj operator*(const GFloatObj& a, const GFloatObj& b);
    friend GFloatObj operator/(const GFloatObj& a, const GFloatObj& b);
    GFloatObj operator-() const;
    // The same 32-bit float bit pattern: 0.0 and -0.0 differ.
    friend bool operator==(const GFloatObj& a, const GFloatObj& b);
    // a below b as real numbers, read from the sign and size bits of the
    // difference.
    friend bool operator<(const GFloatObj& a, const GFloatObj& b);

    // The cosine of an angle in radians: one turn taken off, then an even
    // polynomial of degree 10 in the angle folded into the first quadrant.
    static GFloatObj cos(const GFloatObj& angle);

private:
    FLOATOBJ m_value;
};
