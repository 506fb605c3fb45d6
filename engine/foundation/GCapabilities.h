#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWBitVec.h"

#include <cstdint>

// A set of numbered capability bits. Setting a bit beyond the length grows
// the set; every query or clear beyond it answers false or does nothing.
class GCapabilities : public MPersistentClass<GCapabilities, MPersistentObject, ClassID::GCapabilities> {
public:
    GCapabilities() = default;
    explicit GCapabilities(const int32_t& key) : MPersistentClass(key) { }
    GCapabilities(const int32_t& key, uint32_t length);
    GCapabilities(const int32_t& key, uint32_t length, uint32_t bit);
    GCapabilities(const int32_t& key, uint32_t length, const uint32_t* bits, uint16_t count);
    GCapabilities(const GCapabilities& other) = default;
    GCapabilities& operator=(const GCapabilities& other) = default;

    // Same class and key, and the same bits over the same length.
    bool isEquivalent(const MPersistentObject* other) const override;

    // The tree protocol's clear (no effect on a leaf) stays beside the bit
    // operations below.
    using MPersistentObject::clear;
    void set(uint32_t bit);
    // Grows once to one more than the largest listed bit, then sets them all.
    void set(const uint32_t* bits, uint16_t count);
    void clear(uint32_t bit);
    void clear(const uint32_t* bits, uint16_t count);
    bool isSet(uint32_t bit) const;
    // True for an empty list.
    bool areAllSet(const uint32_t* bits, uint16_t count) const;
    bool isAnySet(const uint32_t* bits, uint16_t count) const;
    uint32_t length() const { return static_cast<uint32_t>(m_bits.length()); }
    uint32_t count() const { return static_cast<uint32_t>(m_bits.sum()); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWBitVec m_bits;
};

extern template class MPersistentClass<GCapabilities, MPersistentObject, ClassID::GCapabilities>;
