/*
 * Declares a colour of x, y and z bytes with alpha, along with its arithmetic. Both compound and
 * free operators lead to the static combined function, which applies one operation to each
 * component. Integer operands are first turned into a uniform colour by level, so there is a
 * single arithmetic path for colours and numbers. Conversion to and from other colours goes
 * through RGB.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GColor.h"

#include <cstdint>

// A colour of x, y, z and alpha bytes. Its RGB value takes the bytes
// unchanged as red, green and blue with alpha 255. Equivalent colours have the
// same class, equal keys and the same four bytes. Arithmetic as GRGBColor's.
class GXYZColor : public MPersistentClass<GXYZColor, GColor, ClassID::GXYZColor> {
public:
    // All four bytes start at 0, so a default colour has alpha 0, not the 255 that arithmetic
    // produces.
    GXYZColor() = default;
    GXYZColor(uint8_t x, uint8_t y, uint8_t z, uint8_t alpha);
    GXYZColor(const GXYZColor& other) = default;
    GXYZColor& operator=(const GXYZColor& other);
    // Takes the other colour's RGB bytes as x, y, z, and its alpha.
    GXYZColor& assignFrom(const GColor& other);

    void setAlpha(uint8_t alpha) override { m_alpha = alpha; }
    uint8_t alpha() const override { return m_alpha; }
    // Writes into the caller's object and returns that same object, so the call can be used inside
    // an expression.
    GRGBColor& toRGB(GRGBColor& out) const override;
    bool isEquivalent(const MPersistentObject* other) const override;

    uint8_t x() const { return m_x; }
    uint8_t y() const { return m_y; }
    uint8_t z() const { return m_z; }
    void getXYZA(uint8_t& x, uint8_t& y, uint8_t& z, uint8_t& alpha) const;
    void setX(uint8_t value) { m_x = value; }
    void setY(uint8_t value) { m_y = value; }
    void setZ(uint8_t value) { m_z = value; }
    void setXYZA(uint8_t x, uint8_t y, uint8_t z, uint8_t alpha);

    // The left side's alpha is replaced too: whatever it was, it is 255 afterwards.
    GXYZColor& operator+=(const GXYZColor& other) { return combine(ColorChannel::Op::eAdd, other); }
    GXYZColor& operator-=(const GXYZColor& other) { return combine(ColorChannel::Op::eSubtract, other); }
    GXYZColor& operator*=(const GXYZColor& other) { return combine(ColorChannel::Op::eMultiply, other); }
    GXYZColor& operator/=(const GXYZColor& other) { return combine(ColorChannel::Op::eDivide, other); }
    // The integer becomes a uniform colour first: adding 300 adds 44 to each component, and a
    // component of 250 then wraps to 38.
    GXYZColor& operator+=(int value) { return combine(ColorChannel::Op::eAdd, GXYZColor(level(value))); }
    GXYZColor& operator-=(int value) { return combine(ColorChannel::Op::eSubtract, GXYZColor(level(value))); }
    GXYZColor& operator*=(int value) { return combine(ColorChannel::Op::eMultiply, GXYZColor(level(value))); }
    GXYZColor& operator/=(int value) { return combine(ColorChannel::Op::eDivide, GXYZColor(level(value))); }

    // The three components combined, alpha 255.
    static GXYZColor combined(ColorChannel::Op op, const GXYZColor& left, const GXYZColor& right);
    // All three components set to the value modulo 256, alpha 255.
    static GXYZColor level(int value);

    // Written ahead of the fields by saveFields; restoreFields checks the stored version before it
    // reads any byte.
    static uint32_t version() { return 1; }

private:
    // The persistence base needs this to call the private saveFields and restoreFields.
    friend MPersistentClass;

    // Changes this colour in place by way of combined, and returns it so that operators can be
    // chained.
    GXYZColor& combine(ColorChannel::Op op, const GXYZColor& other);

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint8_t m_x = 0;
    uint8_t m_y = 0;
    uint8_t m_z = 0;
    uint8_t m_alpha = 0;
};

// The matching instantiation is in the source file, where the bodies of the field templates are
// visible.
extern template class MPersistentClass<GXYZColor, GColor, ClassID::GXYZColor>;

// These operators are not friends, so they rely on combined being a public member with access to
// the private bytes.
inline GXYZColor operator+(const GXYZColor& l, const GXYZColor& r)
{
    return GXYZColor::combined(ColorChannel::Op::eAdd, l, r);
}
inline GXYZColor operator-(const GXYZColor& l, const GXYZColor& r)
{
    return GXYZColor::combined(ColorChannel::Op::eSubtract, l, r);
}
inline GXYZColor operator*(const GXYZColor& l, const GXYZColor& r)
{
    return GXYZColor::combined(ColorChannel::Op::eMultiply, l, r);
}
inline GXYZColor operator/(const GXYZColor& l, const GXYZColor& r)
{
    return GXYZColor::combined(ColorChannel::Op::eDivide, l, r);
}
// Both operands stay unchanged. Integers are accepted on the right only; GRGBColor also takes them
// on the left.
inline GXYZColor operator+(const GXYZColor& l, int r) { return l + GXYZColor::level(r); }
inline GXYZColor operator-(const GXYZColor& l, int r) { return l - GXYZColor::level(r); }
inline GXYZColor operator*(const GXYZColor& l, int r) { return l * GXYZColor::level(r); }
// A divisor that is a multiple of 256 becomes a level of 0, so each component of the result is 0.
inline GXYZColor operator/(const GXYZColor& l, int r) { return l / GXYZColor::level(r); }
