#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentComposite.h"

class MPersistentAssociation;

// A list of associations looked up by key object: a key object matches when
// it isEquivalent to the one asked for. Associations enter only through
// addAssociation (and restoring); the tree protocol's insert does nothing.
class MAssociationList : public MPersistentClass<MAssociationList, MPersistentComposite, ClassID::MAssociationList> {
public:
    MAssociationList() = default;
    explicit MAssociationList(const int32_t& key) : MPersistentClass(key) { }
    // Shares the other list's associations.
    MAssociationList(const MAssociationList& other) = default;
    MAssociationList& operator=(const MAssociationList& other);

    bool isEquivalent(const MPersistentObject* other) const override;
    void insert(MPersistentObject* object) override;
    // A new list with this key and copies of the associations.
    MPersistentObject* deepCopy() const override;

    // The first association whose key object is equivalent, or null; it
    // stays in the list.
    MPersistentAssociation* findAssociation(const MPersistentObject* keyObject) const;
    MPersistentObject* valueFor(const MPersistentObject* keyObject) const;
    // Replaces (and deletes) an association with an equivalent key object and
    // appends `association`, which the list shares from then on.
    void addAssociation(MPersistentAssociation* association);
    // Removes the association with an equivalent key object and gives it (or
    // a copy, when it is shared elsewhere) to the caller; null when none.
    MPersistentAssociation* removeAssociation(const MPersistentAssociation* association);
    MPersistentAssociation* removeByKeyObject(const MPersistentObject* keyObject);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<MAssociationList, MPersistentComposite, ClassID::MAssociationList>;
