/*
 * Adds a changed flag to a persistent object and stores it with the object's own part. The stream
 * and file forms of saveGuts and restoreGuts share one template each, so both keep the same order:
 * base part, version word, flag. merge takes over key, serial number and flag from another
 * attribute that differs.
 */
#include "engine/device/GAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

RWClassID GAttribute::isA() const { return ClassID::GAttribute; }

// The 8 bytes are the 32-bit version word and the 32-bit flag that saveFields writes.
RWspace GAttribute::binaryStoreSize() const { return MPersistentObject::binaryStoreSize() + 8; }

void GAttribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GAttribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GAttribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GAttribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GAttribute::isKindOf(RWClassID id) const { return id == ClassID::GAttribute || MPersistentObject::isKindOf(id); }

void GAttribute::merge(GAttribute* other)
{
    if (other == nullptr || !isDifferent(other)) return;
    setKey(other->key());
    setSerialNumber(other->serialNumber());
    m_changed = other->m_changed;
}

template <class Sink>
void GAttribute::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version() << m_changed;
}

// Another version keeps the flag as constructed.
template <class Source>
void GAttribute::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    int32_t changed = 0;
    source >> changed;
    if (source.good()) m_changed = changed;
}
