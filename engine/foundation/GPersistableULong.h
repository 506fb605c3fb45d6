#pragma once
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// A persistent unsigned 32-bit number, used as a value and a key of keyed stores.
// Numbers order by value (unsigned comparison) against their own class.
class GPersistableULong : public MPersistentObject {
public:
    GPersistableULong() = default;
    explicit GPersistableULong(uint32_t value) : m_value(value) { }
    GPersistableULong(const GPersistableULong& other) = default;

    GPersistableULong* newSpecies() const override;
    GPersistableULong* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    int compareTo(const RWCollectable* other) const override;
    // Same class and equal values; keys are not compared.
    bool isEqual(const RWCollectable* other) const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    bool isEquivalent(const MPersistentObject* other) const override;

    uint32_t value() const { return m_value; }

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_value = 0;
};
