#pragma once
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"

#include <concepts>

class RWFile;
class RWvistream;

// The stream extractors of every persistent class T: one object through the
// recursive restore. Null for a stored nil; an object of another kind fails
// the stream and is refused. The caller owns the result.
template <class T>
requires std::derived_from<T, MPersistentObject> &&(!std::same_as<T, MPersistentObject>)RWvistream& operator>>(
    RWvistream& stream, T*& object)
{
    object = static_cast<T*>(
        tryRecursiveRestore(stream, [](const RWCollectable& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
    return stream;
}

template <class T>
requires std::derived_from<T, MPersistentObject> &&(!std::same_as<T, MPersistentObject>)RWFile& operator>>(
    RWFile& file, T*& object)
{
    object = static_cast<T*>(
        tryRecursiveRestore(file, [](const RWCollectable& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
    return file;
}

// A persistent object for a field that owns it outright (not shared through a
// count): no back-reference may stand for it, and none may refer to it later.
template <class Source>
MPersistentObject* restoreOwnedObject(Source& source)
{
    return static_cast<MPersistentObject*>(tryRecursiveRestore(
        source, [](const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; },
        eRestoreUse_Owned));
}

// The same for a field that owns an object of kind T; an object of another
// kind fails the stream and is refused.
template <class T, class Source>
requires std::derived_from<T, MPersistentObject> T* restoreOwnedObjectOf(Source& source)
{
    return static_cast<T*>(tryRecursiveRestore(
        source, [](const RWCollectable& c) { return dynamic_cast<const T*>(&c) != nullptr; }, eRestoreUse_Owned));
}
