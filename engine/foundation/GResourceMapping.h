#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// Ties the number by which the operating system names a paper source, bin or
// form (system side) to the number the device model uses (device side) and to
// the resource identifier that names it in the user interface. Built whole;
// there are no setters.
class GResourceMapping : public MPersistentClass<GResourceMapping, MPersistentObject, ClassID::GResourceMapping> {
public:
    // The resource identifier that means none: 28 one bits.
    static constexpr uint32_t kNoResource = 0x0FFFFFFF;

    GResourceMapping() = default;
    GResourceMapping(uint32_t resourceID, uint16_t systemID, int16_t deviceID, const int32_t& key);
    GResourceMapping(const GResourceMapping& other) = default;
    GResourceMapping& operator=(const GResourceMapping& other);

    bool isEquivalent(const MPersistentObject* other) const override;

    uint32_t resourceID() const { return m_resourceID; }
    uint16_t systemID() const { return m_systemID; }
    int16_t deviceID() const { return m_deviceID; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_resourceID = kNoResource;
    uint16_t m_systemID = 0;
    int16_t m_deviceID = 0;
};

extern template class MPersistentClass<GResourceMapping, MPersistentObject, ClassID::GResourceMapping>;
