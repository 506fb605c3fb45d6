#pragma once
#include "engine/foundation/MSmallObject.h"

class MPersistentObject;

// Ordered access to the children of one tree node. An iterator does not hold
// its owner and must not outlive it. It starts before the first child: call
// operator++ before key.
class MIterator : public MSmallObject {
public:
    explicit MIterator(MPersistentObject* owner = nullptr) : m_owner(owner) { }
    virtual ~MIterator();

    // The current child; the tree keeps it.
    virtual MPersistentObject* key() const = 0;
    // Puts `object` in place of the current child.
    virtual void replaceKey(MPersistentObject* object) = 0;
    // Advances; false when there is no next child.
    virtual bool operator++() = 0;
    // Back to the position before the first child.
    virtual void reset() = 0;

    MPersistentObject* owner() const { return m_owner; }

private:
    MPersistentObject* m_owner;
};
