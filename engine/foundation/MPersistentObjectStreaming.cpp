// The stored forms of the root part, the composite and the counted holder.
// This build stores only the collectable part of each; the stored object
// format's streams replace these bodies.
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentObject.h"

void MPersistentObject::restoreGuts(RWvistream& stream)
{
    RWCollectable::restoreGuts(stream);
}

void MPersistentObject::restoreGuts(RWFile& file)
{
    RWCollectable::restoreGuts(file);
}

void MPersistentObject::saveGuts(RWvostream& stream) const
{
    RWCollectable::saveGuts(stream);
}

void MPersistentObject::saveGuts(RWFile& file) const
{
    RWCollectable::saveGuts(file);
}

RWspace MPersistentComposite::binaryStoreSize() const
{
    return MPersistentObject::binaryStoreSize();
}

void MPersistentComposite::restoreGuts(RWvistream& stream)
{
    MPersistentObject::restoreGuts(stream);
}

void MPersistentComposite::restoreGuts(RWFile& file)
{
    MPersistentObject::restoreGuts(file);
}

void MPersistentComposite::saveGuts(RWvostream& stream) const
{
    MPersistentObject::saveGuts(stream);
}

void MPersistentComposite::saveGuts(RWFile& file) const
{
    MPersistentObject::saveGuts(file);
}

RWspace GCountedPtr::binaryStoreSize() const
{
    return RWCollectable::binaryStoreSize();
}

void GCountedPtr::restoreGuts(RWvistream& stream)
{
    RWCollectable::restoreGuts(stream);
}

void GCountedPtr::restoreGuts(RWFile& file)
{
    RWCollectable::restoreGuts(file);
}

void GCountedPtr::saveGuts(RWvostream& stream) const
{
    RWCollectable::saveGuts(stream);
}

void GCountedPtr::saveGuts(RWFile& file) const
{
    RWCollectable::saveGuts(file);
}
