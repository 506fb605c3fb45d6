/*
 * Holds a string paired with a 16-bit value and handles how the pair is compared, saved and
 * restored. Saving writes the version, the string and then the value, and restoring reads them
 * back in that same order.
 */
#include "engine/foundation/GSelectionString.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GSelectionString);

GSelectionString::GSelectionString(const char* text, uint16_t value, const int32_t& key)
    : MPersistentClass(key), m_value(value), m_string(text)
{ }

GSelectionString& GSelectionString::operator=(const GSelectionString& other)
{
    if (this == &other) return *this;
    MPersistentObject::operator=(other);
    m_value = other.m_value;
    m_string = other.m_string;
    return *this;
}

bool GSelectionString::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class is compared first because the cast below relies on it.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const GSelectionString*>(other);
    return that->m_value == m_value && that->m_string == m_string;
}

template <class Sink>
void GSelectionString::saveFields(Sink& sink) const
{
    sink << version();
    m_string.saveOn(sink);
    sink << m_value;
}

template <class Source>
void GSelectionString::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    RWCString text;
    uint16_t value = 0;
    text.restoreFrom(source);
    source >> value;
    // Both fields are read into locals and assigned only while the source is still good, so data
    // that ends after the string leaves the object as it was, not with a new string beside an old
    // value.
    if (!source.good()) return;
    m_string = std::move(text);
    m_value = value;
}

template class MPersistentClass<GSelectionString, MPersistentObject, ClassID::GSelectionString>;
