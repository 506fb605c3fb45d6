#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRecordComposite.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <memory>
#include <string>

class RWBTreeOnDisk;
class RWFileManager;
namespace kv::platform {
class FileLock;
}

// The open file behind every on-disk composite that names it: a file
// manager, a B-tree from each stored object's key text to its block, and
// the index of records.
//
// What the file holds at its last close stays reachable whatever happens to
// the process that has it open: the stored index stays in place while the
// file is open, and closing writes the changed index into a new block before
// the key is pointed at it and the old block freed. Everything written from
// open to close is one update of the file (RWFile::beginUpdate), which
// closing commits; a process that dies before leaves a journal that the
// next open rolls back. So the B-tree's changed nodes are written once, as
// closing commits, rather than with each record. The file is locked for as long as it is open, so
// that no other process opens it meanwhile (it would be refused). A file
// without an index (left by a writer that died before it ever closed the
// file) gets one rebuilt from the B-tree's keys, each object a record of the
// top level.
class MPersistentCompositeOnDiskImp : public MPersistentClass<MPersistentCompositeOnDiskImp, MPersistentObject,
                                          ClassID::MPersistentCompositeOnDiskImp> {
public:
    // No file, an empty index and an empty name.
    MPersistentCompositeOnDiskImp();
    // Opens (or creates) the file.
    MPersistentCompositeOnDiskImp(const RWCString& name, const int32_t& key);
    // Like the default constructor: a copy never shares the file.
    MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp& other);
    MPersistentCompositeOnDiskImp& operator=(const MPersistentCompositeOnDiskImp&) = delete;
    // Closes the file, then deletes it when a temporary holder asked for it.
    ~MPersistentCompositeOnDiskImp() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    void openFile();
    void closeFile();
    // Empties the file and opens it again as a new one.
    void clearFile();
    // Stores `object` (with its children, each in a block of its own) and
    // adds its record to the top of the index; null when nothing was stored
    // (file error, record limit, a composite naming this very file).
    GRecordHandle storeObject(const MPersistentObject& object, bool forced);
    // Writes `object` into a new block of exactly the bytes it takes and
    // enters the record's key text for it.
    [[nodiscard]] bool writeObject(const GRecord& record, const MPersistentObject& object);
    // Removes the record's object from the file, children included.
    MHandle<MPersistentObject> extractRecord(const GRecord& record);
    // Reads the record's object; the bytes stay.
    MHandle<MPersistentObject> fetchRecord(const GRecord& record);
    // Replaces the record's object by `object`, whose record is appended to
    // the top of the index.
    [[nodiscard]] bool replaceRecord(const GRecord& record, const MPersistentObject& object);

    GRecordComposite& index() { return m_index; }
    const GRecordComposite& index() const { return m_index; }
    const RWCString& fileName() const { return m_fileName; }
    // 1 after a file error, else 0.
    int32_t error() const;
    bool isOpen() const { return m_manager != nullptr; }
    // The file is deleted when the last holder lets this go.
    void deleteFileWhenClosed() { m_deleteWhenClosed = true; }
    // Past this many top-level records only page and band ends are stored.
    void setRecordLimit(uint32_t limit) { m_recordLimit = limit; }
    RWFileManager* manager() const { return m_manager.get(); }
    RWBTreeOnDisk* bTree() const { return m_bTree.get(); }

    // Holds the process-wide on-disk lock for its scope. The lock is the
    // spool section, which exists from library load to unload and which the
    // spooling page filters hold around their stores too, so the two are
    // never taken in opposite orders. It is re-entrant: stores nest.
    class Lock {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };
    static constexpr uint32_t kRecordLimit = 0x3FFFFFEF;
    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GRecordHandle storeTree(const MPersistentObject& object, bool forced);
    bool keyTaken(uint32_t serial);
    uint32_t freshSerial();
    MHandle<MPersistentObject> readRecord(const GRecord& record, bool remove);
    MPersistentObject* readBlock(long offset);
    bool setError();
    bool readIndex();
    bool rebuildIndex();
    bool writeIndex();

    std::unique_ptr<kv::platform::FileLock> m_lock;
    std::unique_ptr<RWFileManager> m_manager;
    std::unique_ptr<RWBTreeOnDisk> m_bTree;
    GRecordComposite m_index;
    // The stored index as it was read at open, and its block (-1 for none).
    std::string m_storedIndex;
    long m_indexOffset = -1;
    RWCString m_fileName;
    int32_t m_errorFlag = 0;
    uint32_t m_recordLimit = kRecordLimit;
    bool m_deleteWhenClosed = false;
    // Valid on-disk files only: a file that was refused is never deleted.
    bool m_opened = false;
};

extern template class MPersistentClass<MPersistentCompositeOnDiskImp, MPersistentObject,
    ClassID::MPersistentCompositeOnDiskImp>;
