/*
 * Carries an attribute's changed flag through merging, saving and restoring.
 */
#include "engine/attributes/GAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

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
    sink << version() << m_changed;
}

// Another version keeps the flag as constructed.
template <class Source>
void GAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t changed = 0;
    // Read into a local so that a failed read leaves the flag alone.
    source >> changed;
    if (source.good()) m_changed = changed;
}

// The header declares this instantiation extern; the field templates it needs are defined only
// here.
template class MPersistentClass<GAttribute, MPersistentObject, ClassID::GAttribute>;
