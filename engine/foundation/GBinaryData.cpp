/*
 * Holds a byte block with a flag telling whether the object must free it, and saves and restores
 * the block through streams. Pointer, length and flag are one unit: clear and release reset all
 * three, and setData replaces them.
 */
#include "engine/foundation/GBinaryData.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <cstring>
#include <memory>

KV_REGISTER_CLASS(GBinaryData);

GBinaryData::GBinaryData(uint8_t* data, uint32_t length, int32_t owned, const int32_t& key)
    : MPersistentClass(key), m_data(data), m_length(length), m_owned(owned)
{ }

// An empty or null source leaves this object empty and not owning.
GBinaryData::GBinaryData(const GBinaryData& other) : MPersistentClass(other)
{
    if (other.m_length == 0 || other.m_data == nullptr) return;
    m_data = new uint8_t[other.m_length];
    std::memcpy(m_data, other.m_data, other.m_length);
    m_length = other.m_length;
    m_owned = 1;
}

GBinaryData::~GBinaryData() { clear(); }

bool GBinaryData::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GBinaryData*>(other);
    if (that->m_length != m_length) return false;
    // The earlier tests keep memcmp from being called for a zero length, where a pointer may be
    // null. Ownership is not compared.
    return that->m_data == m_data || m_length == 0 || std::memcmp(that->m_data, m_data, m_length) == 0;
}

void GBinaryData::clear()
{
    if (m_owned != 0) delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_owned = 0;
}

void GBinaryData::setData(uint8_t* data, uint32_t length, int32_t owned)
{
    // Clearing first would free an owned block that is about to be kept, so only its length and
    // flag change.
    if (data == m_data) {
        m_length = length;
        m_owned = owned;
        return;
    }
    clear();
    m_data = data;
    m_length = length;
    m_owned = owned;
}

uint8_t* GBinaryData::release()
{
    uint8_t* data = m_data;
    m_data = nullptr;
    m_length = 0;
    m_owned = 0;
    return data;
}

template <class Sink>
void GBinaryData::saveFields(Sink& sink) const
{
    sink << version() << m_length << m_owned;
    if (m_length != 0) putBlock(sink, m_data, m_length);
}

template <class Source>
void GBinaryData::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t length = 0;
    int32_t owned = 0;
    source >> length >> owned;
    // The stored length is checked before it sizes an allocation.
    if (!source.checkCount(length)) return;
    // Holds the block until the read has succeeded; on failure it is freed and the object keeps
    // its old bytes.
    std::unique_ptr<uint8_t[]> bytes(length == 0 ? nullptr : new uint8_t[length]);
    if (length != 0) getBlock(source, bytes.get(), length);
    if (!source.good()) return;
    // The restored block is this object's whatever flag was stored.
    setData(bytes.release(), length, length == 0 ? 0 : 1);
}

// The header declares this instantiation extern, so it has to be made here, after the template
// members are defined.
template class MPersistentClass<GBinaryData, MPersistentObject, ClassID::GBinaryData>;
