/*
 * Compares and streams a resource ID with its two texts; saving and restoring have to keep the
 * same field order, since the stream carries no field names.
 */
#include "engine/attributes/GDisplayString.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDisplayString);

GDisplayString::GDisplayString(uint16_t id, const char* text, const char* secondText)
    : m_id(id), m_text(text), m_secondText(secondText)
{ }

bool GDisplayString::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // A null `other` also gives null here, so it compares as not equivalent.
    const auto* name = dynamic_cast<const GDisplayString*>(other);
    return name != nullptr && other->isA() == isA() && other->key() == key() && name->m_id == m_id &&
        name->m_text == m_text && name->m_secondText == m_secondText;
}

// The library name is stored before the default text.
template <class Sink>
void GDisplayString::saveFields(Sink& sink) const
{
    sink << version();
    m_secondText.saveOn(sink);
    m_text.saveOn(sink);
    sink << m_id;
}

template <class Source>
void GDisplayString::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    RWCString secondText;
    RWCString text;
    uint16_t id = 0;
    secondText.restoreFrom(source);
    text.restoreFrom(source);
    source >> id;
    // All three fields are read into locals first and assigned together, so a failed read cannot
    // leave a new text beside an old ID.
    if (!source.good()) return;
    m_secondText = secondText;
    m_text = text;
    m_id = id;
}

template class MPersistentClass<GDisplayString, MPersistentObject, ClassID::GDisplayString>;
