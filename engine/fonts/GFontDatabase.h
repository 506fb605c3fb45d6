#pragma once
#include "engine/foundation/GPersistentDictionary.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <vector>

class GFontImp;
class GJobContext;
class RWFile;
class RWvistream;
class RWvostream;

// A job's font bodies by database key: written into a font database file
// beside each spooled page (with the job's TrueType sources, through the
// pool) and read back before the page's fonts are restored. Each body it
// holds has one use for it. It deletes every file it wrote when cleared.
//
// saveToFile writes the bodies marked since the last save and empties the
// table. A page spool uses saveAllToFile instead: the table keeps every body,
// each file holds them all, and a page whose fonts have the content stamp of
// the last file names that file rather than writing another.
class GFontDatabase {
public:
    explicit GFontDatabase(GJobContext* owner);
    // Clears, which deletes the files written.
    ~GFontDatabase();
    GFontDatabase(const GFontDatabase&) = delete;
    GFontDatabase& operator=(const GFontDatabase&) = delete;

    // The process-wide key sequence, under the font database lock once made.
    static uint32_t nextKey();

    // Adds a use when the key is new. Answers 1.
    int32_t add(GFontImp* body);
    // The body with a use added, or null when absent or older than `minimum`.
    GFontImp* find(uint32_t key, uint32_t minimum);
    // Takes the entry out and drops its use; answers whether it was there.
    int32_t release(uint32_t key);
    bool contains(uint32_t key) const { return m_table.contains(key); }
    uint32_t count() const { return m_table.entries(); }

    // 0 when the file cannot be opened; a file opened is remembered for
    // clear even when writing it fails.
    int32_t saveToFile(const RWWString& path);
    int32_t saveTo(RWFile& file);
    int32_t saveTo(RWvostream& stream);
    // Each body's key, version and source version, in key order: it changes
    // when a body is added or dropped or a body or its source grows, and two
    // tables with the same stamp write files that restore the same fonts.
    std::vector<uint32_t> contentStamp() const;
    // Writes every body in the table with their sources, keeping them all. 0
    // when the file cannot be opened or written; a file opened is remembered
    // for clear.
    int32_t saveAllToFile(const RWWString& path);
    // Reads a file once: the same path again answers 1 without reading,
    // until a read fails.
    int32_t loadFromFile(const RWWString& path);
    int32_t restoreFrom(RWFile& file);
    int32_t restoreFrom(RWvistream& stream);
    // Drops every entry's use, releases the job's sources in the pool and
    // deletes every file written.
    void clear();

    const RWWString& loadedFile() const { return m_loadedFile; }
    GJobContext* owner() const { return m_owner; }

private:
    static int entryCallback(MPersistentObject* first, MPersistentObject* second, uint32_t phase);
    static int saveFilter(MPersistentObject* value, uint32_t phase, uintptr_t user);
    template <class Sink>
    int32_t saveSourcesAndBodies(Sink& sink);
    template <class Source>
    int32_t restoreSourcesAndBodies(Source& source);
    void afterSave();
    uint32_t contextHandle() const;

    GPersistentDictionary m_table;
    GJobContext* m_owner;
    RWWString m_loadedFile;
    std::vector<RWWString> m_savedFiles;
};

// The process-wide font database lock: made once at start-up by the hosts
// and deleted at shutdown. Keys are drawn without it until it exists.
void CreateFontDatabaseLock();
void DestroyFontDatabaseLock();
