#include "engine/foundation/GResourceMapping.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GResourceMapping::create, ClassID::GResourceMapping, "GResourceMapping");

}  // namespace

GResourceMapping::GResourceMapping(uint32_t resourceID, uint16_t systemID, int16_t deviceID, const int32_t& key)
    : MPersistentObject(key), m_resourceID(resourceID), m_systemID(systemID), m_deviceID(deviceID)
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

GResourceMapping* GResourceMapping::newSpecies() const { return new GResourceMapping; }

GResourceMapping* GResourceMapping::copy() const { return new GResourceMapping(*this); }

RWClassID GResourceMapping::isA() const { return ClassID::GResourceMapping; }

RWspace GResourceMapping::binaryStoreSize() const { return MPersistentObject::binaryStoreSize() + 12; }

void GResourceMapping::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GResourceMapping::restoreGuts(RWFile& file) { restoreFields(file); }

void GResourceMapping::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GResourceMapping::saveGuts(RWFile& file) const { saveFields(file); }

bool GResourceMapping::isKindOf(RWClassID id) const
{
    return id == ClassID::GResourceMapping || MPersistentObject::isKindOf(id);
}

bool GResourceMapping::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GResourceMapping*>(other);
    return that->m_resourceID == m_resourceID && that->m_systemID == m_systemID && that->m_deviceID == m_deviceID;
}

RWCollectable* GResourceMapping::create() { return new GResourceMapping; }

template <class Sink>
void GResourceMapping::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version() << m_resourceID << m_systemID << m_deviceID;
}

template <class Source>
void GResourceMapping::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    uint32_t resourceID = 0;
    uint16_t systemID = 0;
    int16_t deviceID = 0;
    source >> resourceID >> systemID >> deviceID;
    if (!source.good()) return;
    m_resourceID = resourceID;
    m_systemID = systemID;
    m_deviceID = deviceID;
}
