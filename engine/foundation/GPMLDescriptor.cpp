/*
 * Streams a descriptor as a version word, name, type and value; saveFields and restoreFields must
 * keep that same order. The explicit instantiation sits at the end of the file, after both
 * template bodies it needs.
 */
#include "engine/foundation/GPMLDescriptor.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPMLDescriptor);

GPMLDescriptor::GPMLDescriptor(const RWWString& name, int32_t type) : m_name(name), m_type(type) { }

GPMLDescriptor::GPMLDescriptor(const RWWString& name, int32_t type, const RWCString& value)
    : m_name(name), m_type(type), m_value(value)
{ }

bool GPMLDescriptor::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class test comes first because the static_cast below is only valid for a GPMLDescriptor.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    return static_cast<const GPMLDescriptor*>(other)->m_name == m_name;
}

void GPMLDescriptor::setName(const RWWString& name, int32_t type)
{
    m_name = name;
    m_type = type;
}

template <class Sink>
void GPMLDescriptor::saveFields(Sink& sink) const
{
    sink << version();
    m_name.saveOn(sink);
    sink << m_type;
    m_value.saveOn(sink);
}

template <class Source>
void GPMLDescriptor::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Fields are read into locals and committed only if the source is still good, so a truncated
    // read leaves the old name, type and value.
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

template class MPersistentClass<GPMLDescriptor, MPersistentObject, ClassID::GPMLDescriptor>;
