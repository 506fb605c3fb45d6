#pragma once
#include "engine/device/GAttributeComposite.h"

#include <cstdint>

// A collection of attributes holding at most one attribute of each family
// (classID) under each key: a newer attribute replaces the older one of its
// family and key, an equivalent one is dropped. Peripherals file the states
// attached to commands into theirs by merging, which marks exactly what was
// added or replaced as changed.
class GState : public GAttributeComposite {
public:
    GState() = default;
    explicit GState(const int32_t& key) : GAttributeComposite(key) { }
    // Same key, serial number and changed flag; shares the children.
    GState(const GState& other) = default;
    GState& operator=(const GState& other) = default;

    GState* newSpecies() const override;
    GState* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;

    // Takes ownership of a fresh attribute: appended when no child has its
    // family and key, deleted when that child is equivalent, otherwise put in
    // that child's place.
    void insert(MPersistentObject* object) override;
    // Files another state into this one; see the source for the rules. The
    // other state is shared, never deleted, and only its children's changed
    // flags are touched.
    void merge(GAttribute* other) override;

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    // Position of the first child with `object`'s family and key, or -1.
    int32_t indexOfFamily(const MPersistentObject* object) const;
    // The insert rules for an attribute the caller may still hold: an
    // equivalent match leaves it alone instead of deleting it.
    void place(GAttribute* attribute, bool owned);
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};
