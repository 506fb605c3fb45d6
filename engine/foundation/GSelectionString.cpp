#include "engine/foundation/GSelectionString.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GSelectionString::create, ClassID::GSelectionString, "GSelectionString");

}  // namespace

GSelectionString::GSelectionString(const char* text, uint16_t value, const int32_t& key)
    : MPersistentObject(key), m_value(value), m_string(text)
{ }

GSelectionString& GSelectionString::operator=(const GSelectionString& other)
{
    if (this == &other) return *this;
    MPersistentObject::operator=(other);
    m_value = other.m_value;
    m_string = other.m_string;
    return *this;
}

GSelectionString* GSelectionString::newSpecies() const { return new GSelectionString; }

GSelectionString* GSelectionString::copy() const { return new GSelectionString(*this); }

RWClassID GSelectionString::isA() const { return ClassID::GSelectionString; }

RWspace GSelectionString::binaryStoreSize() const
{
    return MPersistentObject::binaryStoreSize() + 10 + static_cast<RWspace>(m_string.length());
}

void GSelectionString::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GSelectionString::restoreGuts(RWFile& file) { restoreFields(file); }

void GSelectionString::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GSelectionString::saveGuts(RWFile& file) const { saveFields(file); }

bool GSelectionString::isKindOf(RWClassID id) const
{
    return id == ClassID::GSelectionString || MPersistentObject::isKindOf(id);
}

bool GSelectionString::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const GSelectionString*>(other);
    return that->m_value == m_value && that->m_string == m_string;
}

RWCollectable* GSelectionString::create() { return new GSelectionString; }

template <class Sink>
void GSelectionString::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version();
    m_string.saveOn(sink);
    sink << m_value;
}

template <class Source>
void GSelectionString::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    RWCString text;
    uint16_t value = 0;
    text.restoreFrom(source);
    source >> value;
    if (!source.good()) return;
    m_string = std::move(text);
    m_value = value;
}
