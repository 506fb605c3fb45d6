/*
 * Stores font bodies by key, holding one use of its own on each, and moves them with their
 * TrueType sources to and from files and streams. Sources are written and read before bodies, and
 * both directions must keep that order. The save filter picks marked bodies, while the entry
 * callback settles use counts and version conflicts for the table. The database remembers the
 * files it opened for saving, and clear() removes them along with the bodies and the context's
 * sources.
 */
#include "engine/fonts/GFontDatabase.h"

#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontImp.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/text/TextConversion.h"

#include <atomic>
#include <filesystem>

namespace {

// Atomic, so that jobs on several threads never share a key, in a host that
// makes no font database lock as in one that does.
std::atomic<uint32_t> gNextKey {0};
// Null until CreateFontDatabaseLock makes it and again after it is destroyed; nextKey then runs
// without it.
GLock* gDatabaseLock = nullptr;

// Null for a null object or one that is not a font body, so callers test the result.
GFontImp* bodyOf(MPersistentObject* object) { return dynamic_cast<GFontImp*>(object); }

std::string pathOf(const RWWString& path) { return kv::platform::utf16ToUtf8(path.str()); }

}  // namespace

void CreateFontDatabaseLock()
{
    if (GOSFactory* factory = GOSFactory::instance()) factory->ensureLock(gDatabaseLock);
}

void DestroyFontDatabaseLock()
{
    delete gDatabaseLock;
    gDatabaseLock = nullptr;
}

uint32_t GFontDatabase::nextKey()
{
    GLock* lock = gDatabaseLock;
    if (lock != nullptr && lock->lock() != 0) ReportError(2, kErrorLockAcquire, "ftdtabse", 862, "");
    // The atomic step alone keeps keys distinct; relaxed order is enough because no other data
    // depends on it.
    const uint32_t key = gNextKey.fetch_add(1, std::memory_order_relaxed);
    if (lock != nullptr && lock->unlock() != 0) ReportError(2, kErrorLockRelease, "ftdtabse", 866, "");
    return key;
}

GFontDatabase::GFontDatabase(GJobContext* owner) : m_table(entryCallback), m_owner(owner) { }

GFontDatabase::~GFontDatabase() { clear(); }

uint32_t GFontDatabase::contextHandle() const { return GFontContextHooks::handleOf(m_owner); }

int32_t GFontDatabase::add(GFontImp* body)
{
    if (body == nullptr) return 0;
    // The table's own use is taken only when insert answers 1, so adding a body that is already
    // present does not count it twice.
    if (m_table.insert(body->databaseKey(), body) == 1) body->addUse();
    return 1;
}

GFontImp* GFontDatabase::find(uint32_t key, uint32_t minimum)
{
    GFontImp* body = bodyOf(m_table.find(key));
    // A body older than the caller needs is no match: with minimum 3, a stored version 2 gives
    // null.
    if (body == nullptr || body->fontVersion() < minimum) return nullptr;
    // This use belongs to the caller, who must drop it.
    body->addUse();
    return body;
}

int32_t GFontDatabase::release(uint32_t key)
{
    GFontImp* body = bodyOf(m_table.remove(key));
    if (body == nullptr) return 0;
    // Only the table's use goes: a body counted 2 drops to 1 and lives on with its other holder.
    if (body->dropUse() <= 0) delete body;
    return 1;
}

int GFontDatabase::saveFilter(MPersistentObject* value, uint32_t phase, uintptr_t)
{
    GFontImp* body = bodyOf(value);
    if (body == nullptr || body->saveMark() != 1) return 0;
    // The mark stays until the written phase, so the filter gives the same answer in the phases
    // before it.
    if (phase == GPersistentDictionary::eSave_Written) body->setSaveMark(0);
    return 1;
}

int GFontDatabase::entryCallback(MPersistentObject* first, MPersistentObject* second, uint32_t phase)
{
    switch (phase) {
    case GPersistentDictionary::eEntry_Clear: {
        GFontImp* body = bodyOf(second);
        // A count of 1 means that only the table still uses the body; one held elsewhere answers
        // 0.
        if (body == nullptr || body->useCount() != 1) return 0;
        body->setUseCount(0);
        return 1;
    }
    case GPersistentDictionary::eEntry_Added:
        if (GFontImp* body = bodyOf(first)) body->setUseCount(1);
        return 1;
    case GPersistentDictionary::eEntry_Replace: {
        GFontImp* stored = bodyOf(first);
        GFontImp* present = bodyOf(second);
        if (stored == nullptr || present == nullptr) return 0;
        // Only a newer version wins: stored 5 against present 3 goes on, while equal versions keep
        // the present body.
        if (present->fontVersion() >= stored->fontVersion()) return 0;
        // Others hold the present body by pointer, so it stays and takes over the newer glyphs and
        // version instead of being replaced.
        if (present->useCount() > 1) {
            present->adoptGlyphStore(*stored);
            present->setFontVersion(stored->fontVersion());
            return 0;
        }
        present->dropUse();
        stored->setUseCount(1);
        return 1;
    }
    default:
        return 0;
    }
}

// Without a pool the sources' part is an empty dictionary, so the file keeps
// its layout.
template <class Sink>
int32_t GFontDatabase::saveSourcesAndBodies(Sink& sink)
{
    GTTFilePool* pool = TTFilePool();
    int32_t answer = 1;
    if (pool != nullptr) {
        answer = pool->saveTo(sink, contextHandle());
    } else {
        sink << uint32_t {0};
        answer = sink.good() ? 1 : 0;
    }
    // Bodies are not written after a failure in the sources' part.
    if (answer != 1) return answer;
    return m_table.saveOn(sink, saveFilter, 0);
}

void GFontDatabase::afterSave()
{
    m_table.clear();
    if (GTTFilePool* pool = TTFilePool()) pool->releaseForContext(contextHandle());
}

int32_t GFontDatabase::saveToFile(const RWWString& path)
{
    RWFile file(pathOf(path).c_str(), "wb");
    if (!file.isValid()) return 0;
    // Noted before writing, so clear() removes the file even when the save fails.
    m_savedFiles.push_back(path);
    return saveTo(file);
}

std::vector<uint32_t> GFontDatabase::contentStamp() const
{
    std::vector<uint32_t> stamp;
    // Three numbers an entry: key 7, font version 2 and source version 1 give 7, 2, 1.
    stamp.reserve(3 * static_cast<size_t>(m_table.entries()));
    m_table.forEach([&stamp](uint32_t key, MPersistentObject* value) {
        const GFontImp* body = bodyOf(value);
        stamp.push_back(key);
        stamp.push_back(body != nullptr ? body->fontVersion() : 0);
        stamp.push_back(body != nullptr ? body->sourceVersion() : 0);
    });
    return stamp;
}

int32_t GFontDatabase::saveAllToFile(const RWWString& path)
{
    RWFile file(pathOf(path).c_str(), "wb");
    if (!file.isValid()) return 0;
    m_savedFiles.push_back(path);
    // Marking every body again puts each one and its source into this file,
    // not only those stored since the last.
    const uint32_t context = contextHandle();
    uint32_t* keys = nullptr;
    const uint32_t count = m_table.keys(keys);
    std::unique_ptr<uint32_t[]> owned(keys);
    for (uint32_t i = 0; i < count; ++i)
        if (GFontImp* body = bodyOf(m_table.find(keys[i]))) body->markForSave(context);
    // Unlike saveTo on a file, this does not call afterSave, so the table and the pool keep their
    // contents.
    return saveSourcesAndBodies(file) == 1 && file.Flush() ? 1 : 0;
}

int32_t GFontDatabase::saveTo(RWFile& file)
{
    const int32_t answer = saveSourcesAndBodies(file);
    if (answer == 1) afterSave();
    return answer;
}

int32_t GFontDatabase::saveTo(RWvostream& stream) { return saveSourcesAndBodies(stream); }

template <class Source>
int32_t GFontDatabase::restoreSourcesAndBodies(Source& source)
{
    // Runs before any reading, so a failed restore does not bring back what was cleared.
    afterSave();
    GTTFilePool* pool = TTFilePool();
    if (pool != nullptr) {
        if (pool->restoreFrom(source) != 1) return 0;
    } else {
        // Starts nonzero so that a failed read cannot pass for an empty part. Without a pool there
        // is nowhere to put sources, so any other count is refused.
        uint32_t sources = 1;
        source >> sources;
        if (!source.good() || sources != 0) return 0;
    }
    return m_table.restoreFrom(source);
}

int32_t GFontDatabase::loadFromFile(const RWWString& path)
{
    // Loading the same path twice in a row reads nothing the second time; an empty path never
    // counts as loaded.
    if (!m_loadedFile.str().empty() && path.str() == m_loadedFile.str()) return 1;
    RWFile file(pathOf(path).c_str(), "rb");
    if (!file.isValid()) return 0;
    file.ClearErr();
    const int32_t answer = restoreFrom(file);
    // A failure forgets the path, so the next call for it reads the file again.
    m_loadedFile = answer == 1 ? path : RWWString();
    return answer;
}

int32_t GFontDatabase::restoreFrom(RWFile& file) { return restoreSourcesAndBodies(file); }

int32_t GFontDatabase::restoreFrom(RWvistream& stream) { return restoreSourcesAndBodies(stream); }

void GFontDatabase::clear()
{
    // The keys are copied out first, because release removes entries from the table during the
    // loop.
    uint32_t* keys = nullptr;
    const uint32_t count = m_table.keys(keys);
    std::unique_ptr<uint32_t[]> owned(keys);
    for (uint32_t i = 0; i < count; ++i)
        (void)release(keys[i]);
    const uint32_t handle = contextHandle();
    // Handle 0 stands for no context, so there are no sources to release under it.
    if (handle != 0)
        if (GTTFilePool* pool = TTFilePool()) pool->releaseForContext(handle);
    for (const RWWString& file : m_savedFiles)
        (void)RWFile::Remove(pathOf(file).c_str());
    m_savedFiles.clear();
    m_loadedFile = RWWString();
}
