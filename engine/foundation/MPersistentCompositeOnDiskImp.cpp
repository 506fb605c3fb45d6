/*
 * Keeps stored objects as blocks of one file, found through a B-tree that maps the hexadecimal
 * text of a serial number to a block offset, while a separate index of records keeps their order
 * and nesting. openFile() takes the lock, recovers the journal, opens manager and tree and then
 * reads or rebuilds the index. Stores write the block first and the key second, and reads follow a
 * record's key back to its block. closeFile() writes the index and commits, or rolls back if
 * m_errorFlag or the manager reports an error. That flag stays set until openFile() runs again and
 * stops further stores meanwhile.
 */
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCriticalSection.h"
#include "engine/foundation/GRecordProxy.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "platform/files/AtomicFile.h"
#include "platform/rw/RWBTreeOnDisk.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWFileJournal.h"
#include "platform/rw/RWFileManager.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

KV_REGISTER_CLASS(MPersistentCompositeOnDiskImp);

// Shares the B-tree with the record keys and cannot clash with them, since their text has only the
// characters 0-9 and a-f.
const char* const kIndexKey = "IndexOfRecords";

// The class of the object most recently given to any store; guarded by the
// on-disk lock.
RWClassID gClassStoredLast = 0;

// Composites whose children live in a file of their own. They are stored as a proxy record and
// their children are not walked.
bool isOnDiskComposite(RWClassID id)
{
    return id == ClassID::MPersistentCompositeOnDisk || id == ClassID::GCommandCompositeOnDisk;
}

// Lower-case hexadecimal without padding, so 255 gives "ff" and a 32-bit number takes eight digits
// at most. It must agree with the record's bTreeKey(): writeObject() enters that text and
// keyTaken() looks for this one.
std::string keyText(uint32_t serial)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", serial);
    return text;
}

}  // namespace

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp() = default;

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const RWCString& name, const int32_t& key)
    : MPersistentClass(key), m_fileName(name)
{
    // A failure does not throw; it shows in error(), and the object exists without a usable file.
    openFile();
}

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp& other)
    : MPersistentClass(other)
{ }

MPersistentCompositeOnDiskImp::~MPersistentCompositeOnDiskImp()
{
    // The file is closed before it is removed, so that manager and lock have let go of it.
    // m_opened stays true through closeFile() and is false when the open failed, which keeps such
    // a file from being deleted.
    closeFile();
    if (m_deleteWhenClosed && m_opened) {
        (void)RWFile::Remove(m_fileName.data());
        (void)RWFile::Remove(RWFileJournal::journalName(m_fileName.data()).c_str());
    }
}

bool MPersistentCompositeOnDiskImp::isEquivalent(const MPersistentObject* other) const
{
    const auto* imp = dynamic_cast<const MPersistentCompositeOnDiskImp*>(other);
    return imp != nullptr && MPersistentObject::isEquivalent(other) && imp->m_index.children() == m_index.children();
}

void MPersistentCompositeOnDiskImp::openFile()
{
    m_errorFlag = 0;
    m_opened = false;
    m_index.clear();
    m_storedIndex.clear();
    m_indexOffset = RWFileManager::kNil;
    // clearFile() comes here with the lock still held, and it is kept rather than taken anew, so
    // no other process can get in between erasing and reopening.
    if (!m_lock) {
        m_lock = std::make_unique<kv::platform::FileLock>(m_fileName.data(), false);
        if (!m_lock->held()) {
            m_lock.reset();
            setError();
            return;
        }
    }
    // Recovery comes before the manager reads anything, or the manager would start from a
    // half-made update.
    if (!RWFileJournal::recover(m_fileName.data())) {
        setError();
        return;
    }
    m_manager = std::make_unique<RWFileManager>(m_fileName.data(), nullptr, true);
    if (!m_manager->isValid()) {
        m_manager.reset();
        setError();
        return;
    }
    if (m_manager->Error()) {
        setError();
        return;
    }
    // A file without a start is new and has no index to look for, so readIndex() is skipped for
    // it.
    const bool existed = m_manager->start() != RWFileManager::kNil;
    m_bTree = std::make_unique<RWBTreeOnDisk>(
        *m_manager, 10, RWBTreeOnDisk::eCreate_Auto, 16, false, m_manager->start(), 10, 10);
    if (!m_bTree->isValid()) {
        m_bTree.reset();
        setError();
        return;
    }
    // Everything from open to close is one update, so the tree's changed
    // nodes need to reach the file only before the commit.
    m_bTree->deferWrites();
    if (existed && !readIndex()) {
        setError();
        return;
    }
    if (m_manager->Error()) {
        setError();
        return;
    }
    // Set only after the last check. clearFile() refuses to work without it, and the destructor
    // deletes nothing without it.
    m_opened = true;
}

// Reads the stored index, which stays in place until closing replaces it; a
// file without one gets one rebuilt.
bool MPersistentCompositeOnDiskImp::readIndex()
{
    std::string found;
    long offset = RWFileManager::kNil;
    // A key that is not found may also be a failed read. Rebuilding is right only when the manager
    // reports no error; otherwise a readable index could be replaced by a flat one.
    if (!m_bTree->findKeyAndValue(kIndexKey, found, offset)) return !m_manager->Error() && rebuildIndex();
    if (!m_manager->readBlock(offset, m_storedIndex)) return false;
    // The test lets nothing but a GRecordComposite through, which the static_cast below relies on.
    std::unique_ptr<RWCollectable> restored(recursiveRestoreFromFileBytes(
        m_storedIndex, [](const RWCollectable& c) { return dynamic_cast<const GRecordComposite*>(&c) != nullptr; }));
    if (restored == nullptr) return false;
    for (const GRecordHandle& record : static_cast<GRecordComposite&>(*restored).children())
        m_index.insertRecord(record);
    // Stays nil until the whole index has been read, as writeIndex() takes nil to mean that the
    // tree has no index key yet.
    m_indexOffset = offset;
    return true;
}

// Every stored object becomes a record of the top level, in the order of
// serial numbers (the order they were made in); what a composite held comes
// back as records of their own beside it.
bool MPersistentCompositeOnDiskImp::rebuildIndex()
{
    std::vector<std::pair<uint32_t, long>> blocks;
    bool keysRead = true;
    if (!m_bTree->applyToKeyAndValue([&](const std::string& key, long offset) {
            char* end = nullptr;
            const unsigned long serial = std::strtoul(key.c_str(), &end, 16);
            // A key counts only if it is exactly what keyText() would write: "1a" passes as 26,
            // while "1A" and "01a" give the same number but not the same text. The walk goes on
            // after a bad key, and the flag then fails the whole rebuild.
            if (key.empty() || *end != '\0' || serial > UINT32_MAX || keyText(static_cast<uint32_t>(serial)) != key)
                keysRead = false;
            blocks.emplace_back(static_cast<uint32_t>(serial), offset);
        }) ||
        !keysRead)
        return false;
    // Sorted by number because the text order differs: "10", which is 16, comes before "2".
    std::sort(blocks.begin(), blocks.end());
    for (const auto& [serial, offset] : blocks) {
        std::unique_ptr<MPersistentObject> object(readBlock(offset));
        if (object == nullptr) return false;
        // The record is made from the object and must lead back to the key the block was found
        // under, so the object takes that number first.
        object->setSerialNumber(serial);
        // The same choice of record as in storeTree(), except that an ordinary composite becomes a
        // plain record here, its own block holding no children.
        if (isOnDiskComposite(object->isA()))
            m_index.insertRecord(std::make_shared<GRecordProxy>(*object));
        else
            m_index.insertRecord(std::make_shared<GRecord>(*object));
    }
    return true;
}

// Writes the index into a new block and then points its key there, so that
// the old index stays whole until the new one is.
bool MPersistentCompositeOnDiskImp::writeIndex()
{
    std::string bytes;
    // If the new bytes equal the start of the stored block, nothing is written. With a 64-byte
    // block and a 50-byte index, the first 50 bytes are compared and the other 14 ignored.
    if (!recursiveSaveToFileBytes(m_index, bytes)) return false;
    // An index read from its block has the block's rounding after it.
    if (m_indexOffset != RWFileManager::kNil && m_storedIndex.size() >= bytes.size() &&
        m_storedIndex.compare(0, bytes.size(), bytes) == 0)
        return true;
    const long offset = m_manager->allocate(static_cast<RWspace>(bytes.size()));
    if (offset == RWFileManager::kNil || !m_manager->SeekTo(offset) || !m_manager->Write(bytes.data(), bytes.size()))
        return false;
    // The first index needs a new key; a later one moves the existing key and only then frees the
    // old block.
    if (m_indexOffset == RWFileManager::kNil) return m_bTree->insertKeyAndValue(kIndexKey, offset);
    return m_bTree->replaceValue(kIndexKey, offset) && m_manager->deallocate(m_indexOffset);
}

// A file in error is put back as it was at open.
void MPersistentCompositeOnDiskImp::closeFile()
{
    if (m_manager && m_bTree) {
        // The order matters and the chain stops at the first failure: writing the index changes
        // the tree, flushing sends the tree's deferred nodes to the manager, and committing makes
        // it all final. Without the flush the commit would miss those nodes.
        if (m_errorFlag != 0 || m_manager->Error() || !writeIndex() || !m_bTree->flush() ||
            !m_manager->commitUpdate()) {
            setError();
            (void)m_manager->rollbackUpdate();
        }
    } else if (m_manager && m_manager->updating()) {
        (void)m_manager->rollbackUpdate();
    }
    // The tree works on the manager and so goes first; the lock goes last, so that no other
    // process opens the file while it is still being closed. A second call finds the pointers
    // empty and does nothing.
    m_bTree.reset();
    m_manager.reset();
    m_lock.reset();
}

// The emptied file is committed at once: it is made new by opening it again.
void MPersistentCompositeOnDiskImp::clearFile()
{
    if (!m_opened) {
        setError();
        return;
    }
    if (m_bTree) (void)m_bTree->clear();
    // The tree must be gone before the manager erases the file beneath it.
    m_bTree.reset();
    const bool erased = m_manager && m_manager->Erase() && m_manager->commitUpdate();
    if (m_manager && !erased) (void)m_manager->rollbackUpdate();
    m_manager.reset();
    m_index.clear();
    if (!erased) {
        // The manager is gone by now, so the object counts as not opened: a further clear is
        // refused and the destructor leaves the file in place. The lock is kept until closeFile().
        m_opened = false;
        setError();
        return;
    }
    // Opening resets m_errorFlag, so a successful clear also ends an earlier error.
    openFile();
}

GRecordHandle MPersistentCompositeOnDiskImp::storeObject(const MPersistentObject& object, bool forced)
{
    GRecordHandle record = storeTree(object, forced);
    // Children were entered in their parent's record by storeTree(), so just the outermost record
    // is added here. An object that was not stored leaves the index unchanged.
    if (record) m_index.insertRecord(record);
    return record;
}

bool MPersistentCompositeOnDiskImp::writeObject(const GRecord& record, const MPersistentObject& object)
{
    // The caller must have made sure that the record's key is free, as storeTree() does with
    // keyTaken().
    if (m_errorFlag != 0 || !m_bTree) return false;
    std::string bytes;
    if (!recursiveSaveToFileBytes(object, bytes)) return setError();
    const long offset = m_manager->allocate(static_cast<RWspace>(bytes.size()));
    if (offset == RWFileManager::kNil) return setError();
    if (!m_manager->SeekTo(offset) || !m_manager->Write(bytes.data(), bytes.size())) {
        (void)m_manager->deallocate(offset);
        return setError();
    }
    // The key is entered last, so it cannot point at a block that was not filled. If that fails,
    // the block is given back.
    if (!m_bTree->insertKeyAndValue(record.bTreeKey(), offset)) {
        (void)m_manager->deallocate(offset);
        return setError();
    }
    return true;
}

MHandle<MPersistentObject> MPersistentCompositeOnDiskImp::extractRecord(const GRecord& record)
{
    return readRecord(record, true);
}

MHandle<MPersistentObject> MPersistentCompositeOnDiskImp::fetchRecord(const GRecord& record)
{
    return readRecord(record, false);
}

bool MPersistentCompositeOnDiskImp::replaceRecord(const GRecord& record, const MPersistentObject& object)
{
    // Checked first because extractRecord() treats a missing key as a damaged file and would set
    // the error flag, while here it just means that there is nothing to replace.
    if (m_errorFlag != 0 || !keyTaken(record.serialNumber())) return false;
    (void)extractRecord(record);
    // Forced, so that the record limit cannot refuse the new object after the old one has gone.
    // The extraction has also freed the old serial number, so an object that carries the same
    // number keeps it.
    return storeObject(object, true) != nullptr;
}

int32_t MPersistentCompositeOnDiskImp::error() const
{
    // After closing there is no manager to ask, and the flag alone answers.
    return m_errorFlag != 0 || (m_manager && m_manager->Error()) ? 1 : 0;
}

MPersistentCompositeOnDiskImp::Lock::Lock() { gSpoolSection.acquire(); }

MPersistentCompositeOnDiskImp::Lock::~Lock() { gSpoolSection.release(); }

// Stores one object and, for a composite, its children first; only the
// caller decides whether the record joins the top of the index.
GRecordHandle MPersistentCompositeOnDiskImp::storeTree(const MPersistentObject& object, bool forced)
{
    if (m_errorFlag != 0 || !m_bTree) return nullptr;
    const RWClassID id = object.isA();
    if (!forced && m_index.entries() > m_recordLimit) {
        // A band end passes the limit only if its band was begun in the file. Say a GStartScanLine
        // was the last object stored before the limit: the graphic after it is refused, its
        // GEndScanLine is taken, and the next band is refused whole, because the last class is now
        // GEndScanLine. Refused objects do not change gClassStoredLast.
        const bool bandEnd = id == ClassID::GEndScanLine &&
            (gClassStoredLast == ClassID::GStartScanLine || gClassStoredLast == ClassID::GScanLineGraphic);
        if (id != ClassID::GPageEnd && !bandEnd) return nullptr;
    }
    gClassStoredLast = id;
    // A serial number already in the file gets a fresh one, so that no two
    // records share a block.
    uint32_t serial = object.serialNumber();
    if (keyTaken(serial)) serial = freshSerial();
    // keyTaken() answers false after a failed read too, so the number can be used only if no error
    // was set.
    if (m_errorFlag != 0) return nullptr;

    GRecordHandle record;
    std::unique_ptr<MPersistentObject> substitute;
    if (isOnDiskComposite(id)) {
        const auto* nested = dynamic_cast<const MPersistentCompositeOnDisk*>(&object);
        // A composite that names this very file would contain itself. It is refused without
        // setting the error flag.
        if (nested != nullptr && nested->name() == m_fileName) return nullptr;
        record = std::make_shared<GRecordProxy>(object);
    } else if (object.isComposite()) {
        auto composite = std::make_shared<GRecordComposite>(object);
        std::unique_ptr<MIterator> children(object.newIterator());
        while (++*children) {
            const MPersistentObject* child = children->key();
            if (child == nullptr) continue;
            composite->insertRecord(storeTree(*child, forced));
            // The parent is not written after a failed child. Blocks already written for its other
            // children are undone when closing rolls back.
            if (m_errorFlag != 0) return nullptr;
        }
        // The composite's own block holds no children.
        substitute.reset(object.newSpecies());
        // Key and serial number are all that this code carries over to the empty object written in
        // the composite's place.
        substitute->setKey(object.key());
        substitute->setSerialNumber(serial);
        record = composite;
    } else {
        record = std::make_shared<GRecord>(object);
    }
    // The record must carry the number the block is entered under, since reading starts from the
    // record's key.
    record->serialNumber() = serial;
    // The caller's object keeps its own number, so a changed one goes into a copy. Storing the
    // same object twice writes it under its own number first and under a fresh one the second
    // time.
    if (!substitute && serial != object.serialNumber()) {
        substitute.reset(object.copy());
        substitute->setSerialNumber(serial);
    }
    if (!writeObject(*record, substitute ? *substitute : object)) return nullptr;
    return record;
}

// False means free, but also no tree or a failed read, so callers who act on false have to check
// m_errorFlag.
bool MPersistentCompositeOnDiskImp::keyTaken(uint32_t serial)
{
    if (!m_bTree) return false;
    std::string found;
    long offset = 0;
    if (m_bTree->findKeyAndValue(keyText(serial), found, offset)) return true;
    if (m_manager->Error()) setError();
    return false;
}

uint32_t MPersistentCompositeOnDiskImp::freshSerial()
{
    // Starts from the process-wide counter and passes over numbers the file already has: with the
    // counter at 5 and keys "5" and "6" taken, it returns 7 and leaves the counter at 8. Zero is
    // skipped. An error also ends the loop, and the number returned then is not to be used.
    for (;;) {
        uint32_t serial = MPersistentObject::serialCounter();
        if (serial == 0) serial = 1;
        MPersistentObject::setSerialCounter(serial + 1);
        if (!keyTaken(serial) || m_errorFlag != 0) return serial;
    }
}

MHandle<MPersistentObject> MPersistentCompositeOnDiskImp::readRecord(const GRecord& record, bool remove)
{
    if (!m_bTree || m_manager->Error()) return MHandle<MPersistentObject>::nil;
    const std::string key = record.bTreeKey();
    std::string found;
    long offset = RWFileManager::kNil;
    // Every record of the index stands for a block: a record whose key is
    // not in the B-tree means a damaged file, not an absent object.
    if (!m_bTree->findKeyAndValue(key, found, offset)) {
        setError();
        return MHandle<MPersistentObject>::nil;
    }
    MPersistentObject* object = readBlock(offset);
    if (object == nullptr) {
        setError();
        return MHandle<MPersistentObject>::nil;
    }
    MHandle<MPersistentObject> handle(object);
    // Removal follows a successful read, so a block that cannot be restored stays in the file. If
    // the removal fails, the object is still returned and the error flag is set.
    if (remove) {
        long removed = 0;
        if (!m_bTree->removeKeyAndValue(key, removed) || !m_manager->deallocate(offset)) setError();
    }
    if (!record.isComposite()) return handle;
    // The cast needs isComposite() to be true for GRecordComposite records alone. Each child is
    // read by the same rules, so removing a composite removes its whole subtree.
    for (const GRecordHandle& child : static_cast<const GRecordComposite&>(record).children()) {
        MHandle<MPersistentObject> restored = readRecord(*child, remove);
        // A child that cannot be read is left out, and the parent comes back with the others;
        // error() tells that something is missing.
        if (!restored) continue;
        if (isOnDiskComposite(restored->isA())) {
            // A parent that does not take handles still gets the child.
            const uint32_t before = object->entries();
            object->storeHandle(restored);
            // An unchanged count shows that storeHandle() did not take the child: 3 entries before
            // and 3 after lead to insert().
            if (object->entries() == before) object->insert(restored.get());
        } else {
            object->insert(restored.get());
        }
    }
    return handle;
}

// The caller owns the returned object. Null means an unreadable block or one that holds something
// other than an MPersistentObject; the error flag is left to the caller.
MPersistentObject* MPersistentCompositeOnDiskImp::readBlock(long offset)
{
    std::string bytes;
    if (!m_manager->readBlock(offset, bytes)) return nullptr;
    return static_cast<MPersistentObject*>(recursiveRestoreFromFileBytes(
        bytes, [](const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; }));
}

// Returns false so that a failing method can set the flag and leave in one statement.
bool MPersistentCompositeOnDiskImp::setError()
{
    m_errorFlag = 1;
    return false;
}

template <class Sink>
void MPersistentCompositeOnDiskImp::saveFields(Sink& sink) const
{
    // The file name is not written, so a restored object has no file.
    sink << version();
}

// The version word is read and not tested: the file, not the stored object,
// holds the contents.
template <class Source>
void MPersistentCompositeOnDiskImp::restoreFields(Source& source)
{
    // The word still has to be taken from the source, or whatever follows would be read from the
    // wrong place.
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<MPersistentCompositeOnDiskImp, MPersistentObject,
    ClassID::MPersistentCompositeOnDiskImp>;
