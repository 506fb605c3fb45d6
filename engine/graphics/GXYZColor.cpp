/*
 * Implements a four-byte colour whose x, y and z pass to and from RGB unchanged. Whole-colour
 * assignment, conversion and restoring all end in setXYZA, while arithmetic builds a new colour in
 * combined and then assigns it. Fields are stored as single bytes after the version word.
 */
#include "engine/graphics/GXYZColor.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/graphics/GRGBColor.h"

KV_REGISTER_CLASS(GXYZColor);

GXYZColor::GXYZColor(uint8_t x, uint8_t y, uint8_t z, uint8_t alpha) : m_x(x), m_y(y), m_z(z), m_alpha(alpha) { }

GXYZColor& GXYZColor::operator=(const GXYZColor& other)
{
    setXYZA(other.m_x, other.m_y, other.m_z, other.m_alpha);
    return *this;
}

GXYZColor& GXYZColor::assignFrom(const GColor& other)
{
    GRGBColor rgb;
    other.toRGB(rgb);
    // Alpha comes from the other colour itself, since a conversion to RGB may replace it, as this
    // class's toRGB does with 255.
    setXYZA(rgb.red(), rgb.green(), rgb.blue(), other.alpha());
    return *this;
}

GRGBColor& GXYZColor::toRGB(GRGBColor& out) const
{
    out.setRGBA(m_x, m_y, m_z, 255);
    return out;
}

bool GXYZColor::isEquivalent(const MPersistentObject* other) const
{
    // The base comparison adds the key to the test, which GRGBColor leaves out.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GXYZColor*>(other);
    return m_x == that->m_x && m_y == that->m_y && m_z == that->m_z && m_alpha == that->m_alpha;
}

void GXYZColor::getXYZA(uint8_t& x, uint8_t& y, uint8_t& z, uint8_t& alpha) const
{
    x = m_x;
    y = m_y;
    z = m_z;
    alpha = m_alpha;
}

void GXYZColor::setXYZA(uint8_t x, uint8_t y, uint8_t z, uint8_t alpha)
{
    m_x = x;
    m_y = y;
    m_z = z;
    setAlpha(alpha);
}

GXYZColor GXYZColor::combined(ColorChannel::Op op, const GXYZColor& left, const GXYZColor& right)
{
    // Channels are computed independently; the alphas of both operands are ignored.
    return GXYZColor(ColorChannel::apply(op, left.m_x, right.m_x), ColorChannel::apply(op, left.m_y, right.m_y),
        ColorChannel::apply(op, left.m_z, right.m_z), 255);
}

GXYZColor GXYZColor::level(int value)
{
    // The cast reduces modulo 256: 256 becomes 0 and -1 becomes 255.
    const auto v = static_cast<uint8_t>(value);
    return GXYZColor(v, v, v, 255);
}

// The result is complete before it is assigned, so a colour can be combined with itself.
GXYZColor& GXYZColor::combine(ColorChannel::Op op, const GXYZColor& other)
{
    *this = combined(op, *this, other);
    return *this;
}

template <class Sink>
void GXYZColor::saveFields(Sink& sink) const
{
    sink << version();
    putByte(sink, m_x);
    putByte(sink, m_y);
    putByte(sink, m_z);
    putByte(sink, m_alpha);
}

template <class Source>
void GXYZColor::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Separate statements fix the read order, which function arguments would not, and it must
    // match saveFields.
    const uint8_t x = getByte(source);
    const uint8_t y = getByte(source);
    const uint8_t z = getByte(source);
    const uint8_t alpha = getByte(source);
    // Nothing has been assigned yet, so a failed read keeps the old colour.
    if (!source.good()) return;
    setXYZA(x, y, z, alpha);
}

template class MPersistentClass<GXYZColor, GColor, ClassID::GXYZColor>;
