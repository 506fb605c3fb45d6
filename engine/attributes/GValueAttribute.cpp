/*
 * Compares a 16-bit number, hands it to the visitor's value hook and stores it as its version
 * followed by the value.
 */
#include "engine/attributes/GValueAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GValueAttribute);

bool GValueAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* value = dynamic_cast<const GValueAttribute*>(other);
    return value != nullptr && other->isA() == isA() && other->key() == key() && value->m_value == m_value;
}

RWClassID GValueAttribute::classID() const { return ClassID::GValueAttribute; }

uint16_t GValueAttribute::sendTo(GVisitor* visitor) { return visitor->visitValueAttribute(this); }

template <class Sink>
void GValueAttribute::saveFields(Sink& sink) const
{
    sink << version() << m_value;
}

template <class Source>
void GValueAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The local has the field's own type, so the extraction reads the same width that saveFields
    // wrote. A wider type here would no longer match the saved data.
    int16_t value = 0;
    source >> value;
    // After a failed read the old number stays.
    if (source.good()) m_value = value;
}

template class MPersistentClass<GValueAttribute, GAttribute, ClassID::GValueAttribute>;
