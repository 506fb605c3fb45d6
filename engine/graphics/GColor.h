#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GRGBColor;

// Base of the colours: every colour carries an 8-bit alpha and gives its RGB
// value. Equivalence is the root's (equal keys).
class GColor : public MPersistentClass<GColor, MPersistentObject, ClassID::GColor> {
public:
    GColor() = default;
    GColor(const GColor& other) = default;
    GColor& operator=(const GColor& other) = default;

    virtual void setAlpha(uint8_t alpha) = 0;
    virtual uint8_t alpha() const = 0;
    // Fills `out` and answers it.
    virtual GRGBColor& toRGB(GRGBColor& out) const = 0;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GColor, MPersistentObject, ClassID::GColor>;

// The engine's gray level: (30 red + 59 green + 11 blue) / 100, truncated; the
// weights sum to 100, so white stays 255.
uint8_t LuminanceOf(uint8_t red, uint8_t green, uint8_t blue);

namespace ColorChannel {

enum class Op {
    eAdd,
    eSubtract,
    eMultiply,
    eDivide
};

// One component of the colour arithmetic, wrapping at 8 bits. A division by
// zero answers 0.
uint8_t apply(Op op, uint8_t left, uint8_t right);

}  // namespace ColorChannel
