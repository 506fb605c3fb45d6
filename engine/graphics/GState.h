#pragma once
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A collection of attributes holding at most one attribute of each family
// (classID) under each key: a newer attribute replaces the older one of its
// family and key, an equivalent one is dropped. Peripherals file the states
// attached to commands into theirs by merging, which marks exactly what was
// added or replaced as changed.
class GState : public MPersistentClass<GState, GAttributeComposite, ClassID::GState> {
public:
    GState() = default;
    explicit GState(const int32_t& key) : MPersistentClass(key) { }
    // Same key, serial number and changed flag; shares the children.
    GState(const GState& other) = default;
    GState& operator=(const GState& other) = default;

    // Takes ownership of a fresh attribute: appended when no child has its
    // family and key, deleted when that child is equivalent, otherwise put in
    // that child's place.
    void insert(MPersistentObject* object) override;
    // Files another state into this one; see the source for the rules. The
    // other state is shared, never deleted, and only its children's changed
    // flags are touched.
    void merge(GAttribute* other) override;
    // insert for a fresh attribute whose family and key no child has, as the
    // caller has made sure: appended without the search.
    void appendNew(GAttribute* attribute);

    static uint32_t version() { return 1; }

protected:
    // The insert rules for an attribute the caller may still hold: an
    // equivalent match leaves it alone instead of deleting it.
    void place(GAttribute* attribute, bool owned);

private:
    // Position of the first child with `object`'s family and key, or -1.
    int32_t indexOfFamily(const MPersistentObject* object) const;
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GState, GAttributeComposite, ClassID::GState>;
