/*
 * Compares, visits, sets and stores a text attribute. A saved attribute is its version followed by
 * its string, and restoring reads them back in that order, so saveFields and restoreFields must
 * change together.
 */
#include "engine/attributes/GStringAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GStringAttribute);

GStringAttribute::GStringAttribute(const char* text, const int32_t& key) : MPersistentClass(key) { setValue(text); }

bool GStringAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* text = dynamic_cast<const GStringAttribute*>(other);
    // A null other fails the cast and so compares unequal. Comparing isA as well keeps out a
    // derived class with its own id, which the cast alone would let through.
    return text != nullptr && other->isA() == isA() && other->key() == key() && text->m_value == m_value;
}

uint16_t GStringAttribute::sendTo(GVisitor* visitor) { return visitor->visitStringAttribute(this); }

void GStringAttribute::setValue(const char* text) { m_value = text != nullptr ? RWCString(text) : RWCString(); }

template <class Sink>
void GStringAttribute::saveFields(Sink& sink) const
{
    sink << version();
    m_value.saveOn(sink);
}

template <class Source>
void GStringAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    m_value.restoreFrom(source);
}

template class MPersistentClass<GStringAttribute, GAttribute, ClassID::GStringAttribute>;
