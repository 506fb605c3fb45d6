#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

class GDeviceFontList;

// The device font lists of a printer, one per font storage, in order; kept
// under eAttr_DeviceFontLists. Lists are held through counted handles.
//
// Stored form after the root part: version word 1, then the embedded
// composite of lists as an object.
class GDeviceFontListComposite
    : public MPersistentClass<GDeviceFontListComposite, MPersistentObject, ClassID::GDeviceFontListComposite> {
public:
    GDeviceFontListComposite();
    GDeviceFontListComposite(const GDeviceFontListComposite& other) = default;
    GDeviceFontListComposite& operator=(const GDeviceFontListComposite& other) = default;

    // Same class and key and equivalent lists.
    bool isEquivalent(const MPersistentObject* other) const override;

    // The composite shares a device font list; anything else (and null) is
    // ignored and stays the caller's.
    void insert(MPersistentObject* list) override;
    void prepend(MPersistentObject* list) override;
    using MPersistentObject::remove;
    // Drops the list with that key; answers 1 when there was one.
    int remove(int32_t key);
    GDeviceFontList* find(int32_t key) const;
    uint32_t entries() const override;
    // The list at `index` (below entries), in order.
    GDeviceFontList* listAt(uint32_t index) const;
    // Stores a deep copy of a device font list in place of the list with
    // that key; 1 when there was one.
    [[nodiscard]] int replaceByKey(const int32_t& key, const MPersistentObject* list) override;
    // Adds a deep copy of every list of `other`, in order.
    void insertAll(const GDeviceFontListComposite& other);
    // Each list of `other`, in order, replaces the list with its key here, or
    // is added as a deep copy in front when there is none.
    void mergeFrom(const GDeviceFontListComposite& other);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    MPersistentComposite m_lists;
};

extern template class MPersistentClass<GDeviceFontListComposite, MPersistentObject, ClassID::GDeviceFontListComposite>;
