#include "engine/graphics/GGraphicAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

bool GGraphicAttribute::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->key() == key();
}

template <class Sink>
void GGraphicAttribute::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested: the class has no fields of its
// own.
template <class Source>
void GGraphicAttribute::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GGraphicAttribute, GAttribute, ClassID::GGraphicAttribute>;
