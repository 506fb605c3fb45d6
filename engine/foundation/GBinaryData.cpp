#include "engine/foundation/GBinaryData.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const MClassRegistration kRegistration(GBinaryData::create, ClassID::GBinaryData, "GBinaryData");

void putBlock(RWvostream& stream, const uint8_t* data, uint32_t n)
{
    stream.putBytes(reinterpret_cast<const char*>(data), n);
}

void putBlock(RWFile& file, const uint8_t* data, uint32_t n)
{
    if (!file.Write(reinterpret_cast<const char*>(data), n)) file.setFail("write failed");
}

void getBlock(RWvistream& stream, uint8_t* data, uint32_t n) { stream.getBytes(reinterpret_cast<char*>(data), n); }

void getBlock(RWFile& file, uint8_t* data, uint32_t n) { (void)file.Read(reinterpret_cast<char*>(data), n); }

}  // namespace

GBinaryData::GBinaryData(uint8_t* data, uint32_t length, int32_t owned, const int32_t& key)
    : MPersistentObject(key), m_data(data), m_length(length), m_owned(owned)
{ }

GBinaryData::GBinaryData(const GBinaryData& other) : MPersistentObject(other)
{
    if (other.m_length == 0 || other.m_data == nullptr) return;
    m_data = new uint8_t[other.m_length];
    std::memcpy(m_data, other.m_data, other.m_length);
    m_length = other.m_length;
    m_owned = 1;
}

GBinaryData::~GBinaryData() { clear(); }

GBinaryData* GBinaryData::newSpecies() const { return new GBinaryData; }

GBinaryData* GBinaryData::copy() const { return new GBinaryData(*this); }

RWClassID GBinaryData::isA() const { return ClassID::GBinaryData; }

RWspace GBinaryData::binaryStoreSize() const { return MPersistentObject::binaryStoreSize() + 12 + m_length; }

void GBinaryData::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GBinaryData::restoreGuts(RWFile& file) { restoreFields(file); }

void GBinaryData::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GBinaryData::saveGuts(RWFile& file) const { saveFields(file); }

bool GBinaryData::isKindOf(RWClassID id) const { return id == ClassID::GBinaryData || MPersistentObject::isKindOf(id); }

bool GBinaryData::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GBinaryData*>(other);
    if (that->m_length != m_length) return false;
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

RWCollectable* GBinaryData::create() { return new GBinaryData; }

template <class Sink>
void GBinaryData::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version() << m_length << m_owned;
    if (m_length != 0) putBlock(sink, m_data, m_length);
}

template <class Source>
void GBinaryData::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    uint32_t length = 0;
    int32_t owned = 0;
    source >> length >> owned;
    if (!source.checkCount(length)) return;
    std::unique_ptr<uint8_t[]> bytes(length == 0 ? nullptr : new uint8_t[length]);
    if (length != 0) getBlock(source, bytes.get(), length);
    if (!source.good()) return;
    // The restored block is this object's whatever flag was stored.
    setData(bytes.release(), length, length == 0 ? 0 : 1);
}
