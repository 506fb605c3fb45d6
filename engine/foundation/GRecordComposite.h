#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRecord.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <vector>

// The record of a stored composite: its children's records in order. The
// composite's own block holds an empty object of its class; its children
// have blocks of their own. The index of an on-disk composite is one of
// these, of class ID 0.
class GRecordComposite : public MPersistentClass<GRecordComposite, GRecord, ClassID::GRecordComposite> {
public:
    GRecordComposite() = default;
    explicit GRecordComposite(const MPersistentObject& object);
    // Shares the other's child records.
    GRecordComposite(const GRecordComposite& other) = default;

    bool isComposite() const override;
    void insertRecord(GRecordHandle record) override;
    uint32_t recordCount() const override;
    MHandle<MPersistentObject> extract(const Match& match, MPersistentCompositeOnDiskImp& imp) override;
    int replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp) override;
    MHandle<MPersistentObject> fetch(const Match& match, MPersistentCompositeOnDiskImp& imp) override;

    virtual void clear();
    // Direct children.
    virtual uint32_t entries() const;

    const std::vector<GRecordHandle>& children() const { return m_children; }
    // Takes the last direct child out of the list; null when there is none.
    GRecordHandle takeLast();
    // Removes the child at `index`.
    void removeAt(size_t index);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::vector<GRecordHandle> m_children;
};

extern template class MPersistentClass<GRecordComposite, GRecord, ClassID::GRecordComposite>;
