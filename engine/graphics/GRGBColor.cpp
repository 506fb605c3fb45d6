/*
 * Implements a colour of four bytes: red, green, blue and alpha. All the arithmetic ends in
 * combined, which works channel by channel, and an int operand is first turned into a gray so that
 * it can take the same path. Results of the two-operand arithmetic are opaque whatever the alphas
 * of the operands. Streaming writes a version and then the four bytes in a fixed order.
 */
#include "engine/graphics/GRGBColor.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"

namespace {

KV_REGISTER_CLASS(GRGBColor);

using ColorChannel::Op;

// Each channel wraps on its own, with no carry into the next: red 200 plus red 100 gives 44. The
// operands' alphas are not read.
GRGBColor combined(Op op, const GRGBColor& left, const GRGBColor& right)
{
    return GRGBColor(ColorChannel::apply(op, left.red(), right.red()),
        ColorChannel::apply(op, left.green(), right.green()), ColorChannel::apply(op, left.blue(), right.blue()), 255);
}

GRGBColor gray(int value)
{
    // The cast keeps the low 8 bits, so 300 becomes 44 and -1 becomes 255.
    const auto v = static_cast<uint8_t>(value);
    return GRGBColor(v, v, v, 255);
}

}  // namespace

GRGBColor::GRGBColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
{ }

GRGBColor::GRGBColor(const GColorTriple& triple, uint8_t alpha)
    : m_red(triple.red()), m_green(triple.green()), m_blue(triple.blue()), m_alpha(alpha)
{ }

// Only the four channels are copied. The base class is not assigned, so the target keeps its own
// key.
GRGBColor& GRGBColor::operator=(const GRGBColor& other)
{
    m_red = other.m_red;
    m_green = other.m_green;
    m_blue = other.m_blue;
    m_alpha = other.m_alpha;
    return *this;
}

GRGBColor& GRGBColor::toRGB(GRGBColor& out) const
{
    // Passing the colour itself as out is harmless, as each channel is then assigned to itself.
    out = *this;
    return out;
}

bool GRGBColor::isEquivalent(const MPersistentObject* other) const
{
    // Keys are not compared here, unlike in GGrayColor: two colours with equal channels match
    // under different keys.
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = static_cast<const GRGBColor*>(other);
    return m_red == that->m_red && m_green == that->m_green && m_blue == that->m_blue && m_alpha == that->m_alpha;
}

void GRGBColor::getRGBA(uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const
{
    red = m_red;
    green = m_green;
    blue = m_blue;
    alpha = m_alpha;
}

void GRGBColor::setRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    m_red = red;
    m_green = green;
    m_blue = blue;
    setAlpha(alpha);
}

// The result is built in full before it is assigned, so a colour may be combined with itself:
// subtracting it from itself gives 0, 0, 0 with alpha 255.
GRGBColor& GRGBColor::combine(Op op, const GRGBColor& other)
{
    *this = combined(op, *this, other);
    return *this;
}

// The int acts on red, green and blue alike.
GRGBColor& GRGBColor::combine(Op op, int value)
{
    *this = combined(op, *this, gray(value));
    return *this;
}

// Each channel is negated modulo 256: 1 becomes 255, 200 becomes 56 and 0 stays 0. The alpha is
// not passed on to the triple.
GColorTriple GRGBColor::operator-() const
{
    return GColorTriple(static_cast<uint8_t>(-m_red), static_cast<uint8_t>(-m_green), static_cast<uint8_t>(-m_blue));
}

GRGBColor operator+(const GRGBColor& left, const GRGBColor& right) { return combined(Op::eAdd, left, right); }
GRGBColor operator-(const GRGBColor& left, const GRGBColor& right) { return combined(Op::eSubtract, left, right); }
GRGBColor operator*(const GRGBColor& left, const GRGBColor& right) { return combined(Op::eMultiply, left, right); }
GRGBColor operator/(const GRGBColor& left, const GRGBColor& right) { return combined(Op::eDivide, left, right); }
GRGBColor operator+(const GRGBColor& left, int right) { return combined(Op::eAdd, left, gray(right)); }
GRGBColor operator-(const GRGBColor& left, int right) { return combined(Op::eSubtract, left, gray(right)); }
GRGBColor operator*(const GRGBColor& left, int right) { return combined(Op::eMultiply, left, gray(right)); }
GRGBColor operator/(const GRGBColor& left, int right) { return combined(Op::eDivide, left, gray(right)); }
// With the int on the left, order matters for minus and divide: 255 - c inverts a colour, turning
// 200, 0, 10 into 55, 255, 245.
GRGBColor operator+(int left, const GRGBColor& right) { return combined(Op::eAdd, gray(left), right); }
GRGBColor operator-(int left, const GRGBColor& right) { return combined(Op::eSubtract, gray(left), right); }
GRGBColor operator*(int left, const GRGBColor& right) { return combined(Op::eMultiply, gray(left), right); }
GRGBColor operator/(int left, const GRGBColor& right) { return combined(Op::eDivide, gray(left), right); }

template <class Sink>
void GRGBColor::saveFields(Sink& sink) const
{
    sink << version();
    // restoreFields must read the bytes back in this same order.
    putByte(sink, m_red);
    putByte(sink, m_green);
    putByte(sink, m_blue);
    putByte(sink, m_alpha);
}

template <class Source>
void GRGBColor::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    const uint8_t red = getByte(source);
    const uint8_t green = getByte(source);
    const uint8_t blue = getByte(source);
    const uint8_t alpha = getByte(source);
    // The channels change only after all four bytes have been read, so a short source cannot leave
    // a mix of old and new values.
    if (!source.good()) return;
    setRGBA(red, green, blue, alpha);
}

template class MPersistentClass<GRGBColor, GColor, ClassID::GRGBColor>;
