#pragma once
#include "engine/foundation/MPersistentClass.h"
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

// The shared body of such a class: a 32-bit value (kDefault when default
// constructed) of which value() answers the low 16 bits, stored after the
// version word, and compared without the keys.
template <class Derived, RWClassID ID, int32_t kDefault>
class GShortGraphicValue : public MPersistentClass<Derived, GShortGraphicAttribute, ID> {
    using Persistent = MPersistentClass<Derived, GShortGraphicAttribute, ID>;

public:
    GShortGraphicValue() = default;
    GShortGraphicValue(int32_t value, const int32_t& key) : Persistent(key), m_value(value) { }

    // Equal values; keys are not compared.
    bool isEquivalent(const MPersistentObject* other) const override
    {
        return other != nullptr && other->isA() == ID &&
            static_cast<const GShortGraphicValue*>(static_cast<const Derived*>(other))->m_value == m_value;
    }
    uint16_t value() const override { return static_cast<uint16_t>(m_value); }

    static uint32_t version() { return 1; }

protected:
    friend Persistent;

    template <class Sink>
    void saveFields(Sink& sink) const
    {
        sink << version() << m_value;
    }
    template <class Source>
    void restoreFields(Source& source)
    {
        if (!Persistent::readVersion(source)) return;
        int32_t value = 0;
        source >> value;
        if (source.good()) m_value = value;
    }

private:
    int32_t m_value = kDefault;
};
