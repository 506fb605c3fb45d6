#pragma once
#include "engine/graphics/GGraphicAttribute.h"

#include <cstdint>

class GCountedPtr;

// Base of the graphic attributes that carry one 16-bit choice which a
// device maps through a lookup table of its configuration (halftone and
// colour map). It adds no stored fields and no class ID of its own.
class GShortGraphicAttribute : public GGraphicAttribute {
public:
    GShortGraphicAttribute() = default;
    explicit GShortGraphicAttribute(const int32_t& key) : GGraphicAttribute(key) { }

    // The 16-bit value the device's lookup table gives for this attribute's
    // value; 0 when the table or the entry is missing.
    virtual uint16_t applyTo(const GCountedPtr& configuration) const = 0;
    // The attribute's own 16-bit value.
    virtual uint16_t value() const = 0;

protected:
    GShortGraphicAttribute(const GShortGraphicAttribute& other) = default;
    GShortGraphicAttribute& operator=(const GShortGraphicAttribute& other) = default;
};
