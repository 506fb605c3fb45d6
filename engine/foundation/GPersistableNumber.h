#pragma once
#include "engine/foundation/MPersistentClass.h"

#include <concepts>
#include <cstdint>

// A persistent 32-bit number, used as a value and a key of keyed stores:
// GPersistableLong and GPersistableULong differ only in the value's type.
// Numbers order by value (signed or unsigned by the type) against their own
// class; isEqual compares class and value, isEquivalent also the key.
template <class Derived, std::integral Value, RWClassID ID>
class GPersistableNumber : public MPersistentClass<Derived, MPersistentObject, ID> {
    using Persistent = MPersistentClass<Derived, MPersistentObject, ID>;

public:
    GPersistableNumber() = default;
    explicit GPersistableNumber(Value value) : m_value(value) { }
    GPersistableNumber(const GPersistableNumber& other) = default;

    int compareTo(const RWCollectable* other) const override
    {
        if (other == nullptr || other->isA() != ID) return MPersistentObject::compareTo(other);
        const Value theirs = static_cast<const GPersistableNumber*>(other)->m_value;
        return m_value == theirs ? 0 : m_value > theirs ? 1 : -1;
    }
    bool isEqual(const RWCollectable* other) const override
    {
        return other != nullptr && other->isA() == ID &&
            static_cast<const GPersistableNumber*>(other)->m_value == m_value;
    }
    bool isEquivalent(const MPersistentObject* other) const override
    {
        return isEqual(other) && MPersistentObject::isEquivalent(other);
    }

    Value value() const { return m_value; }

    static uint32_t version() { return 1; }

private:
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
        Value value = 0;
        source >> value;
        if (source.good()) m_value = value;
    }

    Value m_value = 0;
};
