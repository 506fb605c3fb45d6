/*
 * Copies, compares and streams a mapping of three numbers on top of the persistent base object. A
 * field added to the class has to be carried through assignment, isEquivalent, saveFields and
 * restoreFields alike, since each of them names the members one by one.
 */
#include "engine/foundation/GResourceMapping.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GResourceMapping);

GResourceMapping::GResourceMapping(uint32_t resourceID, uint16_t systemID, int16_t deviceID, const int32_t& key)
    : MPersistentClass(key), m_resourceID(resourceID), m_systemID(systemID), m_deviceID(deviceID)
{ }

GResourceMapping& GResourceMapping::operator=(const GResourceMapping& other)
{
    if (this == &other) return *this;
    MPersistentObject::operator=(other);
    m_resourceID = other.m_resourceID;
    m_systemID = other.m_systemID;
    m_deviceID = other.m_deviceID;
    return *this;
}

bool GResourceMapping::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class test comes before the static_cast below and makes it valid. Two mappings with
    // equal numbers still differ if the base comparison does.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GResourceMapping*>(other);
    return that->m_resourceID == m_resourceID && that->m_systemID == m_systemID && that->m_deviceID == m_deviceID;
}

template <class Sink>
void GResourceMapping::saveFields(Sink& sink) const
{
    // Widths and order, 32, 16 and 16 bits after the version, must agree with the locals in
    // restoreFields.
    sink << version() << m_resourceID << m_systemID << m_deviceID;
}

template <class Source>
void GResourceMapping::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The members are assigned only after all three reads succeed, so a short stream leaves the
    // mapping unchanged.
    uint32_t resourceID = 0;
    uint16_t systemID = 0;
    int16_t deviceID = 0;
    source >> resourceID >> systemID >> deviceID;
    if (!source.good()) return;
    m_resourceID = resourceID;
    m_systemID = systemID;
    m_deviceID = deviceID;
}

template class MPersistentClass<GResourceMapping, MPersistentObject, ClassID::GResourceMapping>;
