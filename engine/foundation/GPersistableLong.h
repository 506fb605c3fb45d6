#pragma once
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// A persistent signed 32-bit number, used as a value and a key of keyed stores.
// Numbers order by value (signed comparison) against their own class.
class GPersistableLong : public MPersistentObject {
public:
    GPersistableLong() = default;
    explicit GPersistableLong(int32_t value) : m_value(value) { }
    GPersistableLong(const GPersistableLong& other) = default;

    GPersistableLong* newSpecies() const override;
    GPersistableLong* copy() const override;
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

    int32_t value() const { return m_value; }

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_value = 0;
};
