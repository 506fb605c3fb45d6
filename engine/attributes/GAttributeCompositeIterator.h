#pragma once
#include "engine/foundation/MIterator.h"

#include <cstdint>

class GCountedPtrVector;
class GAttributeComposite;

// Walks the direct children of an attribute composite. The index is -1
// before the first child and again after the last; key outside the children
// raises RWBoundsErr.
class GAttributeCompositeIterator : public MIterator {
public:
    GAttributeCompositeIterator(GAttributeComposite* owner, GCountedPtrVector* children);

    MPersistentObject* key() const override;
    // Removes the current child and puts `object` at its place (appended
    // when no child remains); the new child gains a reference. A non-attribute
    // is ignored.
    void replaceKey(MPersistentObject* object) override;
    bool operator++() override;
    void reset() override;

private:
    GCountedPtrVector* m_vector;
    int32_t m_index = -1;
};
