/*
 * Supplies defaults based on identity: equality, order and hash use the object's address, and new
 * objects come from the factory under the ID that the virtual isA answers, so a class overriding
 * isA gets its own kind.
 */
#include "platform/rw/RWCollectable.h"

#include "platform/rw/RWFactory.h"

#include <functional>

RWCollectable* RWCollectable::newSpecies() const { return getRWFactory()->create(isA()); }

RWCollectable* RWCollectable::copy() const { return newSpecies(); }

RWClassID RWCollectable::isA() const { return kRWCollectableID; }

RWspace RWCollectable::binaryStoreSize() const { return 0; }

int RWCollectable::compareTo(const RWCollectable* other) const
{
    if (this == other) {
        return 0;
    }
    // std::less gives unrelated pointers a consistent order, which the built-in < does not
    // promise.
    return std::less<const RWCollectable*>()(this, other) ? -1 : 1;
}

unsigned RWCollectable::hash() const { return static_cast<unsigned>(std::hash<const void*>()(this)); }

bool RWCollectable::isEqual(const RWCollectable* other) const { return this == other; }
