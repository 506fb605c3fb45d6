#include "engine/graphics/GGraphicAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

RWClassID GGraphicAttribute::isA() const { return ClassID::GGraphicAttribute; }

RWspace GGraphicAttribute::binaryStoreSize() const { return GAttribute::binaryStoreSize() + 4; }

void GGraphicAttribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GGraphicAttribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GGraphicAttribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GGraphicAttribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GGraphicAttribute::isKindOf(RWClassID id) const
{
    return id == ClassID::GGraphicAttribute || GAttribute::isKindOf(id);
}

bool GGraphicAttribute::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->key() == key();
}

template <class Sink>
void GGraphicAttribute::saveFields(Sink& sink) const
{
    GAttribute::saveGuts(sink);
    sink << version();
}

// The version word is read and not tested: the class has no fields of its
// own.
template <class Source>
void GGraphicAttribute::restoreFields(Source& source)
{
    GAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
}
