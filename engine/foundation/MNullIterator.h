#pragma once
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MIterator.h"

// The iterator of a leaf: there is never a current child.
class MNullIterator : public MIterator {
public:
    MPersistentObject* key() const override;  // null
    void replaceKey(MPersistentObject* object) override;
    bool operator++() override;  // false
    void reset() override;

    // The current child as a handle; always the nil handle here.
    virtual MHandle<MPersistentObject> handle() const;
    virtual void removeCurrent();
    virtual void replaceHandle(const MHandle<MPersistentObject>& handle);
    // Steps back; false at the first position.
    virtual bool operator--();
};
