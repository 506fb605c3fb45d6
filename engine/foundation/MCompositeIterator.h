#pragma once
#include "engine/foundation/MIterator.h"

#include <cstdint>

class GCountedPtrVector;
class MPersistentComposite;

// Walks the children of an in-memory composite. The index is -1 before the
// first child and again after the last; key at any position outside the
// children raises RWBoundsErr.
class MCompositeIterator : public MIterator {
public:
    explicit MCompositeIterator(MPersistentComposite* composite);
    MCompositeIterator(const MCompositeIterator& other) = default;

    MPersistentObject* key() const override;
    // Removes the current child and puts `object` at its place (appended
    // when no child remains); the new child gains a reference.
    void replaceKey(MPersistentObject* object) override;
    bool operator++() override;
    void reset() override;

private:
    GCountedPtrVector* m_vector;
    int32_t m_index = -1;
};
