#pragma once
#include "engine/fonts/GElementBlock.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>
#include <memory>

class GAngle;

// The displacement from each character of a text to the next, in device
// units: `count` 16-bit signed x and y values. A missing array is all 0.
//
// Stored form after the root part: version word 1, the count (16 bits), then
// for x and for y a 32-bit flag (1 when the array exists) followed, when it
// is 1, by the count 16-bit values.
class GTextEscapements : public MPersistentClass<GTextEscapements, MPersistentObject, ClassID::GTextEscapements> {
public:
    GTextEscapements() = default;
    // Adopts both arrays; either may be null.
    GTextEscapements(GElementBlock* xBlock, GElementBlock* yBlock, uint16_t count);
    // The escapements of characters with the 16-bit `advances` (adopted)
    // along a baseline at `angle`; device y grows downwards, so text at 90
    // degrees runs up the page.
    GTextEscapements(const GAngle& angle, GElementBlock* advances);
    GTextEscapements(const GTextEscapements& other);
    GTextEscapements& operator=(const GTextEscapements& other);
    ~GTextEscapements() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    uint16_t count() const { return m_count; }
    // Escapement i; 0 without the array or past its end.
    int16_t x(uint16_t i) const { return escapementAt(m_xBlock.get(), i); }
    int16_t y(uint16_t i) const { return escapementAt(m_yBlock.get(), i); }
    // The first `count` escapements of one axis as one array when the axis's
    // array holds that many (what x and y answer for each); null otherwise
    // and for a count of 0.
    const int16_t* xValues(uint16_t count) const { return valuesOf(m_xBlock.get(), count); }
    const int16_t* yValues(uint16_t count) const { return valuesOf(m_yBlock.get(), count); }
    // Null without the array or for an empty one.
    const int16_t* xArray() const;
    const int16_t* yArray() const;
    // Sets escapement i; an index past the array is ignored. A 0 written to a
    // missing array changes nothing; any other value first makes an array of
    // count zeros.
    void setX(uint16_t i, int16_t value);
    void setY(uint16_t i, int16_t value);
    // Copies arrays borrowed from their owner into arrays of its own.
    void ownArrays();

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void set(std::unique_ptr<GElementBlock>& block, uint16_t i, int16_t value);
    // Read through a const block: the writable accessor answers null for
    // borrowed values.
    static const int16_t* valuesOf(const GElementBlock* block, uint16_t count)
    {
        return count != 0 && block != nullptr && block->count() >= count ? block->values() : nullptr;
    }
    static int16_t escapementAt(const GElementBlock* block, uint16_t i)
    {
        return block != nullptr && i < block->count() ? block->values()[i] : 0;
    }

    std::unique_ptr<GElementBlock> m_xBlock;
    std::unique_ptr<GElementBlock> m_yBlock;
    uint16_t m_count = 0;
};

extern template class MPersistentClass<GTextEscapements, MPersistentObject, ClassID::GTextEscapements>;
