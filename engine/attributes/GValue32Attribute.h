/*
 * Holds an unsigned 32-bit number under a key, 0 until one is given or restored. The base template
 * takes this class as its own parameter and, being a friend, can reach the private saveFields and
 * restoreFields.
 */
#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A 32-bit number of the settings. Sending it visits no hook.
class GValue32Attribute : public MPersistentClass<GValue32Attribute, GAttribute, ClassID::GValue32Attribute> {
public:
    GValue32Attribute() = default;
    GValue32Attribute(uint32_t value, const int32_t& key) : MPersistentClass(key), m_value(value) { }
    GValue32Attribute(const GValue32Attribute& other) = default;
    GValue32Attribute& operator=(const GValue32Attribute& other) = default;

    // Same class, key and value.
    bool isEquivalent(const MPersistentObject* other) const override;
    RWClassID classID() const override;
    // Answers 0 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    uint32_t value() const { return m_value; }
    void setValue(uint32_t value) { m_value = value; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    // The bodies of both templates are in the .cpp, beside the explicit instantiation; other units
    // rely on the extern declaration below and cannot instantiate them.
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_value = 0;
};

extern template class MPersistentClass<GValue32Attribute, GAttribute, ClassID::GValue32Attribute>;
