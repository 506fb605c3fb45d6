/*
 * Models a colour by a single gray byte plus alpha, with arithmetic on the gray. The compound
 * operators all go through combine, which replaces the gray and resets alpha, and the free
 * operators at the end are built on the compound ones. An int operand is first cut to a byte, so
 * both kinds of operand follow the same path.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GColor.h"

#include <cstdint>

// A gray level and an alpha. Equivalent colours have the same class, equal
// keys and equal bytes. The arithmetic works on the gray byte with 8-bit
// wrap-around and leaves alpha 255; a division by zero gives 0.
class GGrayColor : public MPersistentClass<GGrayColor, GColor, ClassID::GGrayColor> {
public:
    GGrayColor() = default;
    GGrayColor(uint8_t gray, uint8_t alpha) : m_gray(gray), m_alpha(alpha) { }
    GGrayColor(const GGrayColor& other) = default;
    GGrayColor& operator=(const GGrayColor& other) = default;

    void setAlpha(uint8_t alpha) override { m_alpha = alpha; }
    uint8_t alpha() const override { return m_alpha; }
    GRGBColor& toRGB(GRGBColor& out) const override;
    bool isEquivalent(const MPersistentObject* other) const override;

    uint8_t gray() const { return m_gray; }
    void getGrayAlpha(uint8_t& gray, uint8_t& alpha) const;
    // Alpha stays as it was, unlike in the arithmetic below, which resets it.
    void setGray(uint8_t gray) { m_gray = gray; }
    void setGrayAlpha(uint8_t gray, uint8_t alpha);

    GGrayColor& operator+=(const GGrayColor& other) { return combine(ColorChannel::Op::eAdd, other.m_gray); }
    GGrayColor& operator-=(const GGrayColor& other) { return combine(ColorChannel::Op::eSubtract, other.m_gray); }
    GGrayColor& operator*=(const GGrayColor& other) { return combine(ColorChannel::Op::eMultiply, other.m_gray); }
    GGrayColor& operator/=(const GGrayColor& other) { return combine(ColorChannel::Op::eDivide, other.m_gray); }
    // Only the low 8 bits of the int count: 300 becomes 44, so adding 300 to gray 10 gives 54.
    GGrayColor& operator+=(int value) { return combine(ColorChannel::Op::eAdd, static_cast<uint8_t>(value)); }
    // Negative values wrap as well: -1 becomes 255, and 10 - 255 wraps to 11, the same as adding
    // 1.
    GGrayColor& operator-=(int value) { return combine(ColorChannel::Op::eSubtract, static_cast<uint8_t>(value)); }
    GGrayColor& operator*=(int value) { return combine(ColorChannel::Op::eMultiply, static_cast<uint8_t>(value)); }
    // A multiple of 256 is cut to 0 and so counts as a division by zero.
    GGrayColor& operator/=(int value) { return combine(ColorChannel::Op::eDivide, static_cast<uint8_t>(value)); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    // The operand comes by value, so a colour can be combined with itself: its old gray is read
    // before the new one is stored.
    GGrayColor& combine(ColorChannel::Op op, uint8_t value)
    {
        m_gray = ColorChannel::apply(op, m_gray, value);
        // This happens even when the gray does not change: adding 0 still makes the alpha 255.
        m_alpha = 255;
        return *this;
    }

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint8_t m_gray = 0;
    // A default colour has alpha 0, but the result of any arithmetic on it has 255.
    uint8_t m_alpha = 0;
};

extern template class MPersistentClass<GGrayColor, GColor, ClassID::GGrayColor>;

// The left operand is a copy, so the compound operator changes that copy and the caller's colour
// stays as it was.
inline GGrayColor operator+(GGrayColor l, const GGrayColor& r) { return l += r; }
inline GGrayColor operator-(GGrayColor l, const GGrayColor& r) { return l -= r; }
inline GGrayColor operator*(GGrayColor l, const GGrayColor& r) { return l *= r; }
inline GGrayColor operator/(GGrayColor l, const GGrayColor& r) { return l /= r; }
inline GGrayColor operator+(GGrayColor l, int r) { return l += r; }
inline GGrayColor operator-(GGrayColor l, int r) { return l -= r; }
inline GGrayColor operator*(GGrayColor l, int r) { return l *= r; }
inline GGrayColor operator/(GGrayColor l, int r) { return l /= r; }
