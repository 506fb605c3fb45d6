// The stored forms of the root part, the composite and the counted holder,
// and the root's stream extractors.
#include "engine/foundation/MPersistentObjectStreaming.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>

namespace {

KV_REGISTER_CLASS(MPersistentComposite);

bool isPersistent(const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; }

template <class Sink>
void saveRoot(const MPersistentObject& object, Sink& sink)
{
    sink << MPersistentObject::version() << object.key() << object.serialNumber();
}

// A stored serial number of 0 keeps the constructed one.
template <class Source>
void restoreRoot(MPersistentObject& object, Source& source)
{
    uint32_t version = 0;
    source >> version;
    if (!source.good() || version != MPersistentObject::version()) return;
    int32_t key = 0;
    uint32_t serial = 0;
    source >> key >> serial;
    if (!source.good()) return;
    object.setKey(key);
    if (serial != 0) object.setSerialNumber(serial);
}

}  // namespace

void MPersistentObject::restoreGuts(RWvistream& stream)
{
    RWCollectable::restoreGuts(stream);
    restoreRoot(*this, stream);
}

void MPersistentObject::restoreGuts(RWFile& file)
{
    RWCollectable::restoreGuts(file);
    restoreRoot(*this, file);
}

void MPersistentObject::saveGuts(RWvostream& stream) const
{
    RWCollectable::saveGuts(stream);
    saveRoot(*this, stream);
}

void MPersistentObject::saveGuts(RWFile& file) const
{
    RWCollectable::saveGuts(file);
    saveRoot(*this, file);
}

RWvistream& operator>>(RWvistream& stream, MPersistentObject*& object)
{
    object = static_cast<MPersistentObject*>(tryRecursiveRestore(stream, isPersistent));
    return stream;
}

RWFile& operator>>(RWFile& file, MPersistentObject*& object)
{
    object = static_cast<MPersistentObject*>(tryRecursiveRestore(file, isPersistent));
    return file;
}

template <class Sink>
void MPersistentComposite::saveFields(Sink& sink) const
{
    sink << version() << m_children.length();
    for (uint32_t i = 0; i < m_children.length(); ++i)
        sink << m_children.at(i).get();
}

// A stored nil child is skipped, so no element within the length is empty.
// The array grows towards the stored count (checked against the bytes left)
// by doubling, not by the 64 slots of a later insert, so that a large
// composite costs linear time; doubling rather than reserving the count at
// once keeps a count that the children do not bear out from costing memory
// the input never pays for.
template <class Source>
void MPersistentComposite::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    m_children.clear(64);
    uint32_t count = 0;
    source >> count;
    if (!source.checkCount(count)) return;
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        MPersistentObject* child = nullptr;
        source >> child;
        if (child == nullptr) continue;
        if (m_children.length() == m_children.capacity())
            m_children.reserve(std::min(count, std::max(m_children.capacity(), 32u) * 2));
        m_children.append(child);
    }
}

template class MPersistentClass<MPersistentComposite, MPersistentObject, ClassID::MPersistentComposite>;

template <class Sink>
void GCountedPtr::saveFields(Sink& sink) const
{
    sink << m_pointee;
}

// A failed read keeps the pointee: damaged data loses nothing it held. What
// the failed read made is let go through a holder of its own, so an object
// that nobody else holds is deleted and one held elsewhere stays.
template <class Source>
void GCountedPtr::restoreFields(Source& source)
{
    MPersistentObject* object = nullptr;
    source >> object;
    if (!source.good()) {
        GCountedPtr discarded;
        discarded = object;
        return;
    }
    *this = object;
}

template class MPersistentClass<GCountedPtr, RWCollectable, ClassID::GCountedPtr>;
