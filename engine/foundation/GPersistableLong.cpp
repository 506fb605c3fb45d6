#include "engine/foundation/GPersistableLong.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GPersistableLong::create, ClassID::GPersistableLong, "GPersistableLong");

}  // namespace

GPersistableLong* GPersistableLong::newSpecies() const { return new GPersistableLong; }

GPersistableLong* GPersistableLong::copy() const { return new GPersistableLong(*this); }

RWClassID GPersistableLong::isA() const { return ClassID::GPersistableLong; }

RWspace GPersistableLong::binaryStoreSize() const { return MPersistentObject::binaryStoreSize() + 8; }

int GPersistableLong::compareTo(const RWCollectable* other) const
{
    if (other == nullptr || other->isA() != isA()) return MPersistentObject::compareTo(other);
    const int32_t theirs = static_cast<const GPersistableLong*>(other)->m_value;
    return m_value == theirs ? 0 : m_value > theirs ? 1 : -1;
}

bool GPersistableLong::isEqual(const RWCollectable* other) const
{
    return other != nullptr && other->isA() == isA() && static_cast<const GPersistableLong*>(other)->m_value == m_value;
}

void GPersistableLong::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GPersistableLong::restoreGuts(RWFile& file) { restoreFields(file); }

void GPersistableLong::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GPersistableLong::saveGuts(RWFile& file) const { saveFields(file); }

bool GPersistableLong::isKindOf(RWClassID id) const
{
    return id == ClassID::GPersistableLong || MPersistentObject::isKindOf(id);
}

bool GPersistableLong::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && MPersistentObject::isEquivalent(other) &&
        static_cast<const GPersistableLong*>(other)->m_value == m_value;
}

RWCollectable* GPersistableLong::create() { return new GPersistableLong; }

template <class Sink>
void GPersistableLong::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version() << m_value;
}

template <class Source>
void GPersistableLong::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    int32_t value = 0;
    source >> value;
    if (source.good()) m_value = value;
}
