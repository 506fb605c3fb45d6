#pragma once
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// Ties the number by which the operating system names a paper source, bin or
// form (system side) to the number the device model uses (device side) and to
// the resource identifier that names it in the user interface. Built whole;
// there are no setters.
class GResourceMapping : public MPersistentObject {
public:
    // The resource identifier that means none: 28 one bits.
    static constexpr uint32_t kNoResource = 0x0FFFFFFF;

    GResourceMapping() = default;
    GResourceMapping(uint32_t resourceID, uint16_t systemID, int16_t deviceID, const int32_t& key);
    GResourceMapping(const GResourceMapping& other) = default;
    GResourceMapping& operator=(const GResourceMapping& other);

    GResourceMapping* newSpecies() const override;
    GResourceMapping* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    bool isEquivalent(const MPersistentObject* other) const override;

    uint32_t resourceID() const { return m_resourceID; }
    uint16_t systemID() const { return m_systemID; }
    int16_t deviceID() const { return m_deviceID; }

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_resourceID = kNoResource;
    uint16_t m_systemID = 0;
    int16_t m_deviceID = 0;
};
