#include "engine/foundation/GPersistableULong.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GPersistableULong::create, ClassID::GPersistableULong, "GPersistableULong");

}  // namespace

GPersistableULong* GPersistableULong::newSpecies() const { return new GPersistableULong; }

GPersistableULong* GPersistableULong::copy() const { return new GPersistableULong(*this); }

RWClassID GPersistableULong::isA() const { return ClassID::GPersistableULong; }

RWspace GPersistableULong::binaryStoreSize() const { return MPersistentObject::binaryStoreSize() + 8; }

int GPersistableULong::compareTo(const RWCollectable* other) const
{
    if (other == nullptr || other->isA() != isA()) return MPersistentObject::compareTo(other);
    const uint32_t theirs = static_cast<const GPersistableULong*>(other)->m_value;
    return m_value == theirs ? 0 : m_value > theirs ? 1 : -1;
}

bool GPersistableULong::isEqual(const RWCollectable* other) const
{
    return other != nullptr && other->isA() == isA() &&
        static_cast<const GPersistableULong*>(other)->m_value == m_value;
}

void GPersistableULong::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GPersistableULong::restoreGuts(RWFile& file) { restoreFields(file); }

void GPersistableULong::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GPersistableULong::saveGuts(RWFile& file) const { saveFields(file); }

bool GPersistableULong::isKindOf(RWClassID id) const
{
    return id == ClassID::GPersistableULong || MPersistentObject::isKindOf(id);
}

bool GPersistableULong::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && MPersistentObject::isEquivalent(other) &&
        static_cast<const GPersistableULong*>(other)->m_value == m_value;
}

RWCollectable* GPersistableULong::create() { return new GPersistableULong; }

template <class Sink>
void GPersistableULong::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version() << m_value;
}

template <class Source>
void GPersistableULong::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
    uint32_t value = 0;
    source >> value;
    if (source.good()) m_value = value;
}
