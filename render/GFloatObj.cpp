/*
 * Does real arithmetic through FLOATOBJ calls and builds a cosine from the resulting operators.
 * The binary operators copy both operands, because the calls work in place through writable
 * pointers, so the arguments stay unchanged. Comparisons treat 32-bit float patterns as integers.
 * The cosine's constants are bit patterns too, so the code needs no floating-point literal.
 */
#include "render/GFloatObj.h"

#include <bit>
#include <iterator>

namespace {

// The cosine's constants as 32-bit float bit patterns.
constexpr uint32_t kHalfPi = 0x3FC90FDB;
constexpr uint32_t kTwoPi = 0x40C90FDB;
constexpr uint32_t kCosineTerms[] = {
    0x3F800000,  // 1
    0xBF000000,  // -1/2!
    0x3D2AAAA3,  // 1/4!
    0xBAB6099C,  // -1/6!
    0x37CFB40B,  // 1/8!
    0xB48BDCE7,  // -1/10!
};
constexpr uint32_t kSignBit = 0x80000000;

}  // namespace

GFloatObj::GFloatObj() { FLOATOBJ_SetLong(&m_value, 0); }

GFloatObj::GFloatObj(int32_t value) { FLOATOBJ_SetLong(&m_value, value); }

GFloatObj::GFloatObj(uint16_t value) { FLOATOBJ_SetLong(&m_value, static_cast<LONG>(value & 0xFFFFu)); }

GFloatObj GFloatObj::fromFloatBits(uint32_t bits)
{
    GFloatObj value;
    FLOATOBJ_SetFloat(&value.m_value, std::bit_cast<FLOATL>(bits));
    return value;
}

uint32_t GFloatObj::floatBits() const
{
    FLOATOBJ copy = m_value;
    return std::bit_cast<uint32_t>(FLOATOBJ_GetFloat(&copy));
}

int32_t GFloatObj::toLong() const
{
    FLOATOBJ copy = m_value;
    return FLOATOBJ_GetLong(&copy);
}

GFloatObj operator+(const GFloatObj& a, const GFloatObj& b)
{
    GFloatObj result = a;
    FLOATOBJ right = b.m_value;
    FLOATOBJ_Add(&result.m_value, &right);
    return result;
}

GFloatObj operator-(const GFloatObj& a, const GFloatObj& b)
{
    GFloatObj result = a;
    FLOATOBJ right = b.m_value;
    FLOATOBJ_Sub(&result.m_value, &right);
    return result;
}

GFloatObj operator*(const GFloatObj& a, const GFloatObj& b)
{
    GFloatObj result = a;
    FLOATOBJ right = b.m_value;
    FLOATOBJ_Mul(&result.m_value, &right);
    return result;
}

GFloatObj operator/(const GFloatObj& a, const GFloatObj& b)
{
    GFloatObj result = a;
    FLOATOBJ right = b.m_value;
    FLOATOBJ_Div(&result.m_value, &right);
    return result;
}

GFloatObj GFloatObj::operator-() const
{
    GFloatObj result = *this;
    FLOATOBJ_Neg(&result.m_value);
    return result;
}

bool operator==(const GFloatObj& a, const GFloatObj& b) { return a.floatBits() == b.floatBits(); }

bool operator<(const GFloatObj& a, const GFloatObj& b)
{
    // The size bits must be tested as well as the sign: a difference of 0x80000000 is -0.0, which
    // means equal and not below.
    const uint32_t difference = (a - b).floatBits();
    return (difference & kSignBit) != 0 && (difference & ~kSignBit) != 0;
}

GFloatObj GFloatObj::cos(const GFloatObj& angle)
{
    const GFloatObj halfPi = fromFloatBits(kHalfPi);
    const GFloatObj twoPi = fromFloatBits(kTwoPi);
    const GFloatObj one(int32_t {1});

    // Truncation toward zero lets the remainder keep the angle's sign: -7 gives -1 turns and a
    // remainder of about -0.717. The sign can then be dropped, since the cosine is even.
    const GFloatObj turns((angle / twoPi).toLong());
    const GFloatObj reduced = angle - turns * twoPi;
    const GFloatObj magnitude = reduced < GFloatObj() ? -reduced : reduced;
    const GFloatObj quarters = magnitude / halfPi;
    const int32_t quadrant = quarters.toLong();
    const GFloatObj fraction = quarters - GFloatObj(quadrant);

    GFloatObj x;
    // Quadrants 1 and 3 run backwards, so they use the rest of the quarter. For 2.0944 the
    // quarters are 1.3333, the fraction 0.3333 and x 1.0472; the sum 0.5 is negated at the end to
    // -0.5.
    switch (quadrant) {
    case 0:
    case 2:
        x = fraction * halfPi;
        break;
    case 1:
        x = (one - fraction) * halfPi;
        break;
    case 3:
        x = (fraction - one) * halfPi;
        break;
    // If rounding lifts the quarters to 4, x stays 0 and the cosine comes out as 1.
    default:
        break;
    }

    const GFloatObj square = x * x;
    GFloatObj power = one;
    GFloatObj sum = fromFloatBits(kCosineTerms[0]);
    // The power steps through x^2, x^4 up to x^10, in pace with the table's terms.
    for (size_t term = 1; term < std::size(kCosineTerms); ++term) {
        power = power * square;
        sum = sum + fromFloatBits(kCosineTerms[term]) * power;
    }
    return quadrant == 1 || quadrant == 2 ? -sum : sum;
}
