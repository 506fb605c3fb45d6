#include "engine/foundation/MPersistentObject.h"

#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

// The root part: version, key, serial number.
constexpr RWspace kRootSize = 12;

bool isPersistent(const RWCollectable& c) {
    return dynamic_cast<const MPersistentObject*>(&c) != nullptr;
}

template <class Sink>
void saveRoot(const MPersistentObject& object, Sink& sink) {
    sink << MPersistentObject::version() << object.key() << object.serialNumber();
}

// Reads the root part; a stored serial number of 0 keeps the constructed one.
template <class Source>
void restoreRoot(MPersistentObject& object, Source& source) {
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

RWspace MPersistentObject::binaryStoreSize() const {
    return RWCollectable::binaryStoreSize() + kRootSize;
}

void MPersistentObject::restoreGuts(RWvistream& stream) {
    RWCollectable::restoreGuts(stream);
    restoreRoot(*this, stream);
}

void MPersistentObject::restoreGuts(RWFile& file) {
    RWCollectable::restoreGuts(file);
    restoreRoot(*this, file);
}

void MPersistentObject::saveGuts(RWvostream& stream) const {
    RWCollectable::saveGuts(stream);
    saveRoot(*this, stream);
}

void MPersistentObject::saveGuts(RWFile& file) const {
    RWCollectable::saveGuts(file);
    saveRoot(*this, file);
}

RWvistream& operator>>(RWvistream& stream, MPersistentObject*& object) {
    object = static_cast<MPersistentObject*>(tryRecursiveRestore(stream, isPersistent));
    return stream;
}

RWFile& operator>>(RWFile& file, MPersistentObject*& object) {
    object = static_cast<MPersistentObject*>(tryRecursiveRestore(file, isPersistent));
    return file;
}
