/*
 * Compares a 32-bit number by class, key and value, and stores it as its version followed by the
 * value.
 */
#include "engine/attributes/GValue32Attribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GValue32Attribute);

bool GValue32Attribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* value = dynamic_cast<const GValue32Attribute*>(other);
    return value != nullptr && other->isA() == isA() && other->key() == key() && value->m_value == m_value;
}

RWClassID GValue32Attribute::classID() const { return ClassID::GValue32Attribute; }

// The visitor is not touched, so even a null one gets 0.
uint16_t GValue32Attribute::sendTo(GVisitor*) { return 0; }

template <class Sink>
void GValue32Attribute::saveFields(Sink& sink) const
{
    sink << version() << m_value;
}

template <class Source>
void GValue32Attribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t value = 0;
    source >> value;
    // The read goes into a local first, so a stream that fails part way leaves the attribute with
    // the number it had.
    if (source.good()) m_value = value;
}

template class MPersistentClass<GValue32Attribute, GAttribute, ClassID::GValue32Attribute>;
