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

namespace {

const MClassRegistration kCompositeRegistration(
    MPersistentComposite::create, ClassID::MPersistentComposite, "MPersistentComposite");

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

template <class Sink>
void saveChildren(const MPersistentComposite& composite, Sink& sink)
{
    const GCountedPtrVector& children = composite.children();
    sink << MPersistentComposite::version() << children.length();
    for (uint32_t i = 0; i < children.length(); ++i)
        sink << children.at(i).get();
}

// A stored nil child is skipped, so no element within the length is empty.
template <class Source>
void restoreChildren(MPersistentComposite& composite, Source& source)
{
    uint32_t version = 0;
    source >> version;
    if (!source.good() || version != MPersistentComposite::version()) return;
    GCountedPtrVector& children = composite.children();
    children.clear(64);
    uint32_t count = 0;
    source >> count;
    if (!source.checkCount(count)) return;
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        MPersistentObject* child = nullptr;
        source >> child;
        if (child != nullptr) children.append(GCountedPtr(child));
    }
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

RWspace MPersistentComposite::binaryStoreSize() const
{
    RWspace size = MPersistentObject::binaryStoreSize() + 8;
    for (uint32_t i = 0; i < m_children.length(); ++i)
        size += recursiveStoreSize(m_children.at(i).get());
    return size;
}

void MPersistentComposite::restoreGuts(RWvistream& stream)
{
    MPersistentObject::restoreGuts(stream);
    restoreChildren(*this, stream);
}

void MPersistentComposite::restoreGuts(RWFile& file)
{
    MPersistentObject::restoreGuts(file);
    restoreChildren(*this, file);
}

void MPersistentComposite::saveGuts(RWvostream& stream) const
{
    MPersistentObject::saveGuts(stream);
    saveChildren(*this, stream);
}

void MPersistentComposite::saveGuts(RWFile& file) const
{
    MPersistentObject::saveGuts(file);
    saveChildren(*this, file);
}

// A null pointee is stored as the nil reference: 6 bytes in a file.
RWspace GCountedPtr::binaryStoreSize() const
{
    return RWCollectable::binaryStoreSize() + (m_pointee == nullptr ? 6 : recursiveStoreSize(m_pointee));
}

void GCountedPtr::restoreGuts(RWvistream& stream)
{
    RWCollectable::restoreGuts(stream);
    MPersistentObject* object = nullptr;
    stream >> object;
    *this = object;
}

void GCountedPtr::restoreGuts(RWFile& file)
{
    RWCollectable::restoreGuts(file);
    MPersistentObject* object = nullptr;
    file >> object;
    *this = object;
}

void GCountedPtr::saveGuts(RWvostream& stream) const
{
    RWCollectable::saveGuts(stream);
    stream << m_pointee;
}

void GCountedPtr::saveGuts(RWFile& file) const
{
    RWCollectable::saveGuts(file);
    file << m_pointee;
}
