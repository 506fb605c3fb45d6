/*
 * Describes one stored object by three numbers and runs searches against them. The ByClassID,
 * ByKey and BySerial calls pack their argument into a Match and hand it to the virtual extract,
 * replace or fetch, so a subclass that overrides those three changes how all the searches behave.
 * The versions here test this record alone and turn to the on-disk composite only after a match.
 * Saving and restoring move a version word and then the three numbers.
 */
#include "engine/foundation/GRecord.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstdio>

KV_REGISTER_CLASS(GRecord);

bool GRecord::Match::matches(const GRecord& record) const
{
    // Without this test a search for key 0 would match a default-constructed record, whose key is
    // also 0.
    if (!record.standsForObject()) return false;
    switch (kind) {
    case eKind_ClassID:
        return record.classID() == classID;
    case eKind_Key:
        return record.key() == key;
    case eKind_Serial:
        // A null example matches nothing. Just the serial numbers are compared; the example's
        // class and key play no part.
        return example != nullptr && record.serialNumber() == example->serialNumber();
    }
    return false;
}

GRecord::GRecord(const MPersistentObject& object)
    : m_classID(object.isA()), m_serialNumber(object.serialNumber()), m_key(object.key())
{ }

bool GRecord::isComposite() const { return false; }

// A leaf has nowhere to keep a child, so the handle passed by value simply gives up its share on
// return.
void GRecord::insertRecord(GRecordHandle) { }

uint32_t GRecord::recordCount() const { return 1; }

MHandle<MPersistentObject> GRecord::extractByClassID(RWClassID id, MPersistentCompositeOnDiskImp& imp)
{
    return extract({Match::eKind_ClassID, id}, imp);
}

MHandle<MPersistentObject> GRecord::extractByKey(int32_t key, MPersistentCompositeOnDiskImp& imp)
{
    // The values fill Match in member order: kind, classID, key, example. The 0 is a filler that
    // moves the key into its own slot, and matches() reads only the member that kind names.
    return extract({Match::eKind_Key, 0, key}, imp);
}

MHandle<MPersistentObject> GRecord::extractBySerial(
    const MPersistentObject* example, MPersistentCompositeOnDiskImp& imp)
{
    return extract({Match::eKind_Serial, 0, 0, example}, imp);
}

int GRecord::replaceByClassID(RWClassID id, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    return replace({Match::eKind_ClassID, id}, object, imp);
}

int GRecord::replaceByKey(int32_t key, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    return replace({Match::eKind_Key, 0, key}, object, imp);
}

int GRecord::replaceBySerial(
    const MPersistentObject* example, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    return replace({Match::eKind_Serial, 0, 0, example}, object, imp);
}

MHandle<MPersistentObject> GRecord::fetchByClassID(RWClassID id, MPersistentCompositeOnDiskImp& imp)
{
    return fetch({Match::eKind_ClassID, id}, imp);
}

MHandle<MPersistentObject> GRecord::fetchByKey(int32_t key, MPersistentCompositeOnDiskImp& imp)
{
    return fetch({Match::eKind_Key, 0, key}, imp);
}

MHandle<MPersistentObject> GRecord::fetchBySerial(const MPersistentObject* example, MPersistentCompositeOnDiskImp& imp)
{
    return fetch({Match::eKind_Serial, 0, 0, example}, imp);
}

MHandle<MPersistentObject> GRecord::extract(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    return match.matches(*this) ? imp.extractRecord(*this) : MHandle<MPersistentObject>::nil;
}

int GRecord::replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp)
{
    // The && keeps replaceRecord from running on a record that does not match; a miss and a failed
    // replacement both answer 0.
    return match.matches(*this) && imp.replaceRecord(*this, object) ? 1 : 0;
}

MHandle<MPersistentObject> GRecord::fetch(const Match& match, MPersistentCompositeOnDiskImp& imp)
{
    return match.matches(*this) ? imp.fetchRecord(*this) : MHandle<MPersistentObject>::nil;
}

std::string GRecord::bTreeKey() const
{
    // A 32-bit number needs at most 8 hexadecimal digits and a terminator, so 16 bytes suffice.
    // Serial number 255 gives "ff" and 0 gives "0".
    char text[16];
    std::snprintf(text, sizeof text, "%x", m_serialNumber);
    return text;
}

template <class Sink>
void GRecord::saveFields(Sink& sink) const
{
    // The order must stay that of restoreFields. The key travels unsigned and is cast back there:
    // -1 is written as 0xFFFFFFFF and returns as -1.
    sink << version() << m_classID << m_serialNumber << static_cast<uint32_t>(m_key);
}

template <class Source>
void GRecord::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Reading into locals keeps the record whole: if the stream fails after the class ID, none of
    // the three members has changed.
    RWClassID id = 0;
    uint32_t serial = 0;
    uint32_t key = 0;
    source >> id >> serial >> key;
    if (!source.good()) return;
    m_classID = id;
    m_serialNumber = serial;
    m_key = static_cast<int32_t>(key);
}

// The header declares this instantiation extern, so other files that include it count on the one
// made here. It has to follow the definitions of saveFields and restoreFields.
template class MPersistentClass<GRecord, RWCollectable, ClassID::GRecord>;
