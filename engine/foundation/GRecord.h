#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCollectable.h"

#include <cstdint>
#include <memory>
#include <string>

class GRecord;
class MPersistentCompositeOnDiskImp;
class MPersistentObject;

// Records are shared between the index that lists them and the operations
// walking it.
using GRecordHandle = std::shared_ptr<GRecord>;

// What one object stored in an on-disk composite was: its class ID, serial
// number and key. The serial number in lowercase hexadecimal is the key of
// the object's block in the file's B-tree. The operations search records in
// memory and touch the file only for the object that matches; the nil handle
// (or 0) means no match.
class GRecord : public MPersistentClass<GRecord, RWCollectable, ClassID::GRecord> {
public:
    // How a search names what it looks for.
    struct Match {
        enum Kind {
            eKind_ClassID,
            eKind_Key,
            eKind_Serial
        };
        Kind kind;
        RWClassID classID = 0;
        int32_t key = 0;
        const MPersistentObject* example = nullptr;  // the serial number's owner
        bool matches(const GRecord& record) const;
    };

    GRecord() = default;
    explicit GRecord(const MPersistentObject& object);
    GRecord(const GRecord& other) = default;
    GRecord& operator=(const GRecord&) = delete;

    virtual bool isComposite() const;
    virtual void insertRecord(GRecordHandle record);
    // Leaf records stored below this one (this one included when it is a leaf).
    virtual uint32_t recordCount() const;

    MHandle<MPersistentObject> extractByClassID(RWClassID id, MPersistentCompositeOnDiskImp& imp);
    MHandle<MPersistentObject> extractByKey(int32_t key, MPersistentCompositeOnDiskImp& imp);
    MHandle<MPersistentObject> extractBySerial(const MPersistentObject* example, MPersistentCompositeOnDiskImp& imp);
    // The replaces answer 1 when a stored object was replaced by `object`.
    int replaceByClassID(RWClassID id, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp);
    int replaceByKey(int32_t key, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp);
    int replaceBySerial(
        const MPersistentObject* example, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp);
    MHandle<MPersistentObject> fetchByClassID(RWClassID id, MPersistentCompositeOnDiskImp& imp);
    MHandle<MPersistentObject> fetchByKey(int32_t key, MPersistentCompositeOnDiskImp& imp);
    MHandle<MPersistentObject> fetchBySerial(const MPersistentObject* example, MPersistentCompositeOnDiskImp& imp);

    // Removes the matching stored object from the file and answers it.
    virtual MHandle<MPersistentObject> extract(const Match& match, MPersistentCompositeOnDiskImp& imp);
    virtual int replace(const Match& match, const MPersistentObject& object, MPersistentCompositeOnDiskImp& imp);
    // Reads the matching stored object; its bytes stay.
    virtual MHandle<MPersistentObject> fetch(const Match& match, MPersistentCompositeOnDiskImp& imp);

    RWClassID& classID() { return m_classID; }
    uint32_t& serialNumber() { return m_serialNumber; }
    int32_t& key() { return m_key; }
    RWClassID classID() const { return m_classID; }
    uint32_t serialNumber() const { return m_serialNumber; }
    int32_t key() const { return m_key; }
    // The serial number in lowercase hexadecimal without leading zeros.
    std::string bTreeKey() const;
    // A record of class ID 0 (the index, or one never restored) stands for no
    // stored object and never matches itself.
    bool standsForObject() const { return m_classID != 0; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWClassID m_classID = 0;
    uint32_t m_serialNumber = 0;
    int32_t m_key = 0;
};

extern template class MPersistentClass<GRecord, RWCollectable, ClassID::GRecord>;
