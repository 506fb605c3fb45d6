/*
 * Holds a colour as four bytes and gives it byte-wise arithmetic. The compound operators are thin:
 * each passes an operation code to a private combine overload, one for a colour operand and one
 * for an integer. The free operators at the end return a new colour, and they include forms with
 * the integer on the left. The persistence base reaches the private field templates through
 * friendship.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GColorTriple.h"

#include <cstdint>

// A colour of red, green, blue and alpha bytes. Equivalent colours have the
// same class and the same four bytes; keys are not compared. The arithmetic
// works on red, green and blue with 8-bit wrap-around and leaves alpha 255;
// an integer operand is taken modulo 256, and a division by zero gives 0.
class GRGBColor : public MPersistentClass<GRGBColor, GColor, ClassID::GRGBColor> {
public:
    // Every byte starts at 0, alpha included, so a default colour differs from an arithmetic
    // result that is black, whose alpha is 255.
    GRGBColor() = default;
    GRGBColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    GRGBColor(const GColorTriple& triple, uint8_t alpha);
    GRGBColor(const GRGBColor& other) = default;
    GRGBColor& operator=(const GRGBColor& other);

    void setAlpha(uint8_t alpha) override { m_alpha = alpha; }
    uint8_t alpha() const override { return m_alpha; }
    GRGBColor& toRGB(GRGBColor& out) const override;
    bool isEquivalent(const MPersistentObject* other) const override;

    uint8_t red() const { return m_red; }
    uint8_t green() const { return m_green; }
    uint8_t blue() const { return m_blue; }
    void getRGBA(uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const;
    void setRed(uint8_t value) { m_red = value; }
    void setGreen(uint8_t value) { m_green = value; }
    void setBlue(uint8_t value) { m_blue = value; }
    void setRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    // Channels wrap instead of saturating: red 200 plus red 100 is 300, kept as 44.
    GRGBColor& operator+=(const GRGBColor& other) { return combine(ColorChannel::Op::eAdd, other); }
    GRGBColor& operator-=(const GRGBColor& other) { return combine(ColorChannel::Op::eSubtract, other); }
    GRGBColor& operator*=(const GRGBColor& other) { return combine(ColorChannel::Op::eMultiply, other); }
    GRGBColor& operator/=(const GRGBColor& other) { return combine(ColorChannel::Op::eDivide, other); }
    // The operand is reduced before use, so adding -1 adds 255 and lowers a channel of 10 to 9,
    // while dividing by 256 is a division by zero and gives 0.
    GRGBColor& operator+=(int value) { return combine(ColorChannel::Op::eAdd, value); }
    GRGBColor& operator-=(int value) { return combine(ColorChannel::Op::eSubtract, value); }
    GRGBColor& operator*=(int value) { return combine(ColorChannel::Op::eMultiply, value); }
    GRGBColor& operator/=(int value) { return combine(ColorChannel::Op::eDivide, value); }
    // (-red, -green, -blue) modulo 256.
    GColorTriple operator-() const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    GRGBColor& combine(ColorChannel::Op op, const GRGBColor& other);
    GRGBColor& combine(ColorChannel::Op op, int value);

    // Declared without a body, so the definition has to be visible where the base template is
    // explicitly instantiated.
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
    uint8_t m_alpha = 0;
};

// Keeps each including file from instantiating the base itself; one source file must hold the
// matching definition.
extern template class MPersistentClass<GRGBColor, GColor, ClassID::GRGBColor>;

GRGBColor operator+(const GRGBColor& left, const GRGBColor& right);
GRGBColor operator-(const GRGBColor& left, const GRGBColor& right);
GRGBColor operator*(const GRGBColor& left, const GRGBColor& right);
GRGBColor operator/(const GRGBColor& left, const GRGBColor& right);
GRGBColor operator+(const GRGBColor& left, int right);
GRGBColor operator-(const GRGBColor& left, int right);
GRGBColor operator*(const GRGBColor& left, int right);
GRGBColor operator/(const GRGBColor& left, int right);
// No constructor takes a lone integer, so an int does not convert to a colour and these forms need
// their own overloads.
GRGBColor operator+(int left, const GRGBColor& right);
GRGBColor operator-(int left, const GRGBColor& right);
GRGBColor operator*(int left, const GRGBColor& right);
GRGBColor operator/(int left, const GRGBColor& right);
