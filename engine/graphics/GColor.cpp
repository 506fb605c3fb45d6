/*
 * Supplies the gray-level formula, the arithmetic on single 8-bit colour components, and the
 * persistence of the colour base class, which stores a version word alone.
 */
#include "engine/graphics/GColor.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

uint8_t LuminanceOf(uint8_t red, uint8_t green, uint8_t blue)
{
    // The bytes promote to int, so the sum, at most 25500, cannot overflow. Pure red: 30 * 255 =
    // 7650, which gives 76.
    return static_cast<uint8_t>((30 * red + 59 * green + 11 * blue) / 100);
}

uint8_t ColorChannel::apply(Op op, uint8_t left, uint8_t right)
{
    switch (op) {
    case Op::eAdd:
        // 200 + 100 = 300 is kept as 44.
        return static_cast<uint8_t>(left + right);
    case Op::eSubtract:
        return static_cast<uint8_t>(left - right);
    case Op::eMultiply:
        // The product is not scaled back to the 0 to 255 range: 255 * 255 = 65025 keeps its low
        // byte, 1.
        return static_cast<uint8_t>(left * right);
    case Op::eDivide:
        return right == 0 ? 0 : static_cast<uint8_t>(left / right);
    }
    return 0;
}

template <class Sink>
void GColor::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested: the class has no fields.
template <class Source>
void GColor::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GColor, MPersistentObject, ClassID::GColor>;
