#include "engine/foundation/GPMLDescriptor.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GPMLDescriptor::create, ClassID::GPMLDescriptor, "GPMLDescriptor");

}  // namespace

GPMLDescriptor::GPMLDescriptor(const RWWString& name, int32_t type) : m_name(name), m_type(type) { }

GPMLDescriptor::GPMLDescriptor(const RWWString& name, int32_t type, const RWCString& value)
    : m_name(name), m_type(type), m_value(value)
{ }

GPMLDescriptor* GPMLDescriptor::newSpecies() const { return new GPMLDescriptor; }

GPMLDescriptor* GPMLDescriptor::copy() const { return new GPMLDescriptor(*this); }

RWClassID GPMLDescriptor::isA() const { return ClassID::GPMLDescriptor; }

RWspace GPMLDescriptor::binaryStoreSize() const
{
    return MPersistentObject::binaryStoreSize() + 16 + 2 * static_cast<RWspace>(m_name.length()) +
        static_cast<RWspace>(m_value.length());
}

void GPMLDescriptor::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GPMLDescriptor::restoreGuts(RWFile& file) { restoreFields(file); }

void GPMLDescriptor::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GPMLDescriptor::saveGuts(RWFile& file) const { saveFields(file); }

bool GPMLDescriptor::isKindOf(RWClassID id) const
{
    return id == ClassID::GPMLDescriptor || MPersistentObject::isKindOf(id);
}

bool GPMLDescriptor::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    return static_cast<const GPMLDescriptor*>(other)->m_name == m_name;
}

void GPMLDescriptor::setName(const RWWString& name, int32_t type)
{
    m_name = name;
    m_type = type;
}

RWCollectable* GPMLDescriptor::create() { return new GPMLDescriptor; }

template <class Sink>
void GPMLDescriptor::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version();
    m_name.saveOn(sink);
    sink << m_type;
    m_value.saveOn(sink);
}

template <class Source>
void GPMLDescriptor::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    RWWString name;
    int32_t type = 0;
    RWCString value;
    name.restoreFrom(source);
    source >> type;
    value.restoreFrom(source);
    if (!source.good()) return;
    m_name = std::move(name);
    m_type = type;
    m_value = std::move(value);
}
