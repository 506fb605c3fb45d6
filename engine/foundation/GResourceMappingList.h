#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentComposite.h"

#include <cstdint>

class GResourceMapping;

// The mappings of one printer driver in insertion order, looked up by any of
// their three numbers. A device identifier appears at most once among the
// mappings inserted; a restored list keeps whatever was stored.
class GResourceMappingList
    : public MPersistentClass<GResourceMappingList, MPersistentComposite, ClassID::GResourceMappingList> {
public:
    GResourceMappingList() = default;
    explicit GResourceMappingList(const int32_t& key) : MPersistentClass(key) { }
    // Shares the other list's mappings.
    GResourceMappingList(const GResourceMappingList& other) = default;

    bool isEquivalent(const MPersistentObject* other) const override;
    // The tree protocol's insert does nothing; mappings enter through the
    // overload below.
    void insert(MPersistentObject* object) override;
    // A new list with this key and copies of the mappings.
    MPersistentObject* deepCopy() const override;

    // Appends the mapping (the list takes a reference) and answers 1, unless
    // its device identifier is present: then answers 0 and the mapping stays
    // the caller's.
    int insert(GResourceMapping* mapping);
    // The first mapping with the identifier, pointing into the list; or null.
    GResourceMapping* findBySystemID(uint16_t systemID) const;
    GResourceMapping* findByDeviceID(int16_t deviceID) const;
    GResourceMapping* findByResourceID(uint32_t resourceID) const;
    // Removes the first mapping with the identifier and gives it (or a copy,
    // when it is shared elsewhere) to the caller; null when none matched.
    GResourceMapping* removeBySystemID(uint16_t systemID);
    GResourceMapping* removeByDeviceID(int16_t deviceID);
    GResourceMapping* removeByResourceID(uint32_t resourceID);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    GResourceMapping* removeFound(GResourceMapping* found);
};

extern template class MPersistentClass<GResourceMappingList, MPersistentComposite, ClassID::GResourceMappingList>;
