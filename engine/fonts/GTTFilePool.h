#pragma once
#include "engine/foundation/GPersistentDictionary.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <memory>
#include <vector>

class GLock;
class GTTFontFile;
class GTTFontSource;
class RWFile;
class RWvistream;
class RWvostream;

// What the platform's pool keeps per source, found by a 32-bit key value.
struct GTTPoolRecord {
    explicit GTTPoolRecord(uint32_t key) : key(key) { }
    virtual ~GTTPoolRecord() = default;
    uint32_t key;
};

// The process-wide pool of TrueType sources, one per platform font under its
// key. It carries the sources of a job into and out of font database files:
// a job writes only the sources its fonts marked, and a job that reads a file
// becomes an owner of the sources it restored. Every operation except
// newFontFile, addUse and removeRecord holds the pool's lock, which is
// always taken before a source's.
class GTTFilePool {
public:
    GTTFilePool();
    // Deletes the records, then forgets the dictionary as clear does.
    virtual ~GTTFilePool();
    GTTFilePool(const GTTFilePool&) = delete;
    GTTFilePool& operator=(const GTTFilePool&) = delete;

    // A new font file (the caller's) for the source of the font, opening the
    // source and adding it to the pool when it is new; null when the
    // platform has no such font.
    [[nodiscard]] virtual GTTFontFile* openSource(int32_t fontId) = 0;
    // Deletes the first record whose key equals `key`.
    virtual void removeRecord(uint32_t key);

    [[nodiscard]] GTTFontFile* newFontFile(GTTFontSource* source);
    // Pools the source under its key, adding a use when the key was new.
    int32_t add(GTTFontSource* source);
    // The source with a use added when its version is at least `minimum`.
    GTTFontSource* find(uint32_t key, uint32_t minimum);
    // The entry's source, taken out without dropping a use.
    GTTFontSource* remove(uint32_t key);
    // Takes the entry out and drops the pool's use.
    int32_t release(uint32_t key);
    bool contains(uint32_t key);
    // A font file drops its use; answers 1 when the source was deleted.
    int32_t releaseSource(GTTFontSource* source);
    // Writes the sources that list the job among their users.
    int32_t saveTo(RWvostream& stream, uint32_t context);
    int32_t saveTo(RWFile& file, uint32_t context);
    int32_t saveToPath(const RWWString& path, uint32_t context);
    int32_t restoreFrom(RWvistream& stream);
    int32_t restoreFrom(RWFile& file);
    // Restores with the job as the owner of what it reads.
    int32_t loadFromPath(const RWWString& path, uint32_t context);
    // The job stops owning its sources; those no job owns and only the pool
    // uses are deleted.
    void releaseForContext(uint32_t context);
    // Clears the dictionary without a releasing job, which keeps every source.
    void purge();
    // Deletes every record and forgets every entry: a source only the pool
    // used is deleted, the others lose the pool's use and go with their last
    // font file.
    void clear();
    // Drops the pool's use of every source, deleting those left without one.
    void releaseAll();
    uint32_t addUse() { return m_useCounter++; }
    uint32_t count() const { return m_sources.entries(); }

protected:
    void addRecord(std::unique_ptr<GTTPoolRecord> record);
    GLock* lock() const { return m_lock; }

private:
    static int entryCallback(MPersistentObject* first, MPersistentObject* second, uint32_t phase);
    static int saveFilter(MPersistentObject* value, uint32_t phase, uintptr_t user);
    void forgetAll();

    std::vector<std::unique_ptr<GTTPoolRecord>> m_records;
    GLock* m_lock = nullptr;
    GPersistentDictionary m_sources;
    uint32_t m_useCounter = 0;
};

// The process-wide pool, installed by the platform layer; null before.
GTTFilePool* TTFilePool();
// Makes `pool` (now owned) the process-wide pool unless one is installed;
// answers whether it did.
bool InstallTTFilePool(GTTFilePool* pool);
// Deletes the process-wide pool.
void DestroyTTFilePool();
