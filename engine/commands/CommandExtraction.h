#pragma once
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"

// The extraction operators of the command classes: a new object of class T
// (or of a class derived from it) restored through the recursive restore, the
// caller's. Null when the source holds nil or fails; an object of another
// kind fails the source and is not kept.
template <class T, class Source>
T* extractCommandOfKind(Source& source)
{
    RWCollectable* object = tryRecursiveRestore(source, [](const RWCollectable& c) {
        const auto* persistent = dynamic_cast<const MPersistentObject*>(&c);
        return persistent != nullptr && persistent->isKindOf(T::kClassID);
    });
    return dynamic_cast<T*>(object);
}
