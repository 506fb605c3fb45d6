#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"

#include <concepts>

class RWFile;
class RWvistream;

// The extraction operators of the command classes: `source >> command` reads
// a new object of the pointer's class (or of a class derived from it) through
// the recursive restore, and hands it to the caller. The pointer is null when
// the source holds nil or fails; an object of another kind fails the source
// and is not kept.
template <class T, class Source>
T* extractCommandOfKind(Source& source)
{
    RWCollectable* object = tryRecursiveRestore(source, [](const RWCollectable& c) {
        const auto* persistent = dynamic_cast<const MPersistentObject*>(&c);
        return persistent != nullptr && persistent->isKindOf(T::kClassID);
    });
    return dynamic_cast<T*>(object);
}

template <class T>
requires std::derived_from<T, GCommand> RWvistream& operator>>(RWvistream& stream, T*& command)
{
    command = extractCommandOfKind<T>(stream);
    return stream;
}

template <class T>
requires std::derived_from<T, GCommand> RWFile& operator>>(RWFile& file, T*& command)
{
    command = extractCommandOfKind<T>(file);
    return file;
}
