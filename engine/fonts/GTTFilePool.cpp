/*
 * Shares TrueType sources by key, with a use count on each source in which the pool's entry is one
 * use. The dictionary calls back into the pool: entryCallback decides what happens when entries
 * are added, replaced or cleared, and saveFilter picks what a job writes. Two file-level context
 * values, set just around one dictionary call, tell entryCallback which job it is working for. A
 * source is deleted once its last use is dropped.
 */
#include "engine/fonts/GTTFilePool.h"

#include "engine/fonts/GTTFontFile.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/text/TextConversion.h"

#include <algorithm>

namespace {

GTTFilePool* gPool = nullptr;
// Valid only while the pool's lock is held.
uint32_t gRestoringContext = 0;
uint32_t gReleasingContext = 0;

// Holds the pool's lock for one operation; failing to take or release it is
// fatal, reported with the operation's lines.
class PoolGuard {
public:
    // A null lock makes the guard do nothing; the pool has one when there is no GOSFactory.
    PoolGuard(GLock* lock, int takeLine, int releaseLine) : m_lock(lock), m_releaseLine(releaseLine)
    {
        if (m_lock != nullptr && m_lock->lock() != 0) ReportError(2, kErrorLockAcquire, "ttflpool", takeLine, "");
    }
    ~PoolGuard()
    {
        if (m_lock != nullptr && m_lock->unlock() != 0)
            ReportError(2, kErrorLockRelease, "ttflpool", m_releaseLine, "");
    }
    PoolGuard(const PoolGuard&) = delete;
    PoolGuard& operator=(const PoolGuard&) = delete;

private:
    GLock* m_lock;
    int m_releaseLine;
};

GTTFontSource* sourceOf(MPersistentObject* object) { return dynamic_cast<GTTFontSource*>(object); }

// Drops one use; deletes the source when none remains. Answers whether it did.
bool dropAndMaybeDelete(GTTFontSource* source)
{
    (void)source->lock();
    // The count is judged under the source's own lock, which must be released before the object is
    // deleted.
    const bool last = source->dropUse() <= 0;
    (void)source->unlock();
    if (last) delete source;
    return last;
}

std::string narrowPath(const RWWString& path) { return kv::platform::utf16ToUtf8(path.str()); }

}  // namespace

GTTFilePool::GTTFilePool() : m_sources(entryCallback)
{
    if (GOSFactory* factory = GOSFactory::instance()) factory->ensureLock(m_lock);
}

GTTFilePool::~GTTFilePool()
{
    // Takes no guard, so nobody may still be using the pool. The lock goes last.
    m_records.clear();
    forgetAll();
    delete m_lock;
}

void GTTFilePool::removeRecord(uint32_t key)
{
    auto found = std::find_if(m_records.begin(), m_records.end(), [key](const auto& r) { return r->key == key; });
    if (found != m_records.end()) m_records.erase(found);
}

void GTTFilePool::addRecord(std::unique_ptr<GTTPoolRecord> record) { m_records.push_back(std::move(record)); }

GTTFontFile* GTTFilePool::newFontFile(GTTFontSource* source) { return new GTTFontFile(this, source); }

int32_t GTTFilePool::add(GTTFontSource* source)
{
    if (source == nullptr) return 0;
    PoolGuard guard(m_lock, 1152, 1170);
    (void)source->lock();
    // entryCallback starts an added entry at one use, the pool's own; this one comes on top and
    // makes the two that releaseSource looks for.
    if (m_sources.insert(source->poolKey(), source) == 1) source->addUse();
    (void)source->unlock();
    return 1;
}

GTTFontSource* GTTFilePool::find(uint32_t key, uint32_t minimum)
{
    PoolGuard guard(m_lock, 1209, 1233);
    GTTFontSource* source = sourceOf(m_sources.find(key));
    if (source == nullptr) return nullptr;
    (void)source->lock();
    const bool recentEnough = source->version() >= minimum;
    // The use is added before the pool's lock is dropped, so no release can delete the source on
    // its way to the caller. One that is too old stays pooled and gains no use.
    if (recentEnough) source->addUse();
    (void)source->unlock();
    return recentEnough ? source : nullptr;
}

GTTFontSource* GTTFilePool::remove(uint32_t key)
{
    PoolGuard guard(m_lock, 1261, 1263);
    return sourceOf(m_sources.remove(key));
}

int32_t GTTFilePool::release(uint32_t key)
{
    PoolGuard guard(m_lock, 1292, 1316);
    GTTFontSource* source = sourceOf(m_sources.remove(key));
    if (source == nullptr) return 0;
    (void)dropAndMaybeDelete(source);
    return 1;
}

bool GTTFilePool::contains(uint32_t key)
{
    PoolGuard guard(m_lock, 1398, 1400);
    return m_sources.contains(key);
}

int32_t GTTFilePool::releaseSource(GTTFontSource* source)
{
    if (source == nullptr) return 0;
    PoolGuard guard(m_lock, 717, 766);
    (void)source->lock();
    const uint32_t key = source->poolKey();
    // Another source may be pooled under the same key, so the entry is taken out only if it is
    // this very source.
    const bool pooled = m_sources.find(key) == source;
    const int16_t uses = source->useCount();
    // Two uses on a pooled source are the pool's and this font file's: the record goes, the source
    // stays pooled with one use.
    if (uses == 2) {
        if (pooled) removeRecord(key);
        source->dropUse();
    } else if (uses <= 1) {
        removeRecord(key);
        // The entry goes before the delete, or the dictionary would keep a dangling pointer.
        if (pooled) (void)m_sources.remove(key);
        source->dropUse();
        (void)source->unlock();
        delete source;
        return 1;
    } else {
        source->dropUse();
    }
    (void)source->unlock();
    return 0;
}

int GTTFilePool::saveFilter(MPersistentObject* value, uint32_t phase, uintptr_t user)
{
    GTTFontSource* source = sourceOf(value);
    const auto context = static_cast<uint32_t>(user);
    if (source == nullptr || !source->hasUser(context)) return 0;
    switch (phase) {
    // The source stays locked from here until eSave_Written, so its contents hold still while they
    // are written.
    case GPersistentDictionary::eSave_Write:
        (void)source->lock();
        return 1;
    case GPersistentDictionary::eSave_Written:
        // A second save for the same job skips this source until it lists the job again.
        source->removeUser(context);
        (void)source->unlock();
        return 1;
    default:
        return 1;
    }
}

int32_t GTTFilePool::saveTo(RWvostream& stream, uint32_t context)
{
    PoolGuard guard(m_lock, 938, 942);
    return m_sources.saveOn(stream, saveFilter, context);
}

int32_t GTTFilePool::saveTo(RWFile& file, uint32_t context)
{
    PoolGuard guard(m_lock, 978, 982);
    return m_sources.saveOn(file, saveFilter, context);
}

int32_t GTTFilePool::saveToPath(const RWWString& path, uint32_t context)
{
    PoolGuard guard(m_lock, 833, 853);
    // Mode wb empties an existing file at once, even if nothing is then written.
    RWFile file(narrowPath(path).c_str(), "wb");
    if (!file.isValid()) return 0;
    return m_sources.saveOn(file, saveFilter, context);
}

// gRestoringContext stays 0 here, so entryCallback gives the restored sources no owner.
int32_t GTTFilePool::restoreFrom(RWvistream& stream)
{
    PoolGuard guard(m_lock, 1017, 1019);
    return m_sources.restoreFrom(stream);
}

int32_t GTTFilePool::restoreFrom(RWFile& file)
{
    PoolGuard guard(m_lock, 1054, 1056);
    return m_sources.restoreFrom(file);
}

int32_t GTTFilePool::loadFromPath(const RWWString& path, uint32_t context)
{
    PoolGuard guard(m_lock, 883, 902);
    RWFile file(narrowPath(path).c_str(), "rb");
    if (!file.isValid()) return 0;
    gRestoringContext = context;
    const int32_t answer = m_sources.restoreFrom(file);
    // Reset so that a later add does not give its source to this job.
    gRestoringContext = 0;
    return answer;
}

void GTTFilePool::releaseForContext(uint32_t context)
{
    PoolGuard guard(m_lock, 603, 610);
    gReleasingContext = context;
    m_sources.clear();
    gReleasingContext = 0;
}

void GTTFilePool::purge()
{
    PoolGuard guard(m_lock, 639, 644);
    gReleasingContext = 0;
    m_sources.clear();
}

void GTTFilePool::clear()
{
    PoolGuard guard(m_lock, 521, 574);
    m_records.clear();
    forgetAll();
    m_useCounter = 0;
}

// Needs the pool's lock held by the caller, except in the destructor. Works from a snapshot of the
// keys because each remove changes the dictionary.
void GTTFilePool::forgetAll()
{
    uint32_t* keys = nullptr;
    const uint32_t count = m_sources.keys(keys);
    std::unique_ptr<uint32_t[]> owned(keys);
    for (uint32_t i = 0; i < count; ++i)
        if (GTTFontSource* source = sourceOf(m_sources.remove(keys[i]))) (void)dropAndMaybeDelete(source);
}

void GTTFilePool::releaseAll()
{
    // Unlike clear, this leaves the records and the use counter alone.
    PoolGuard guard(m_lock, 1084, 1119);
    forgetAll();
}

int GTTFilePool::entryCallback(MPersistentObject* first, MPersistentObject* second, uint32_t phase)
{
    switch (phase) {
    case GPersistentDictionary::eEntry_Added: {
        GTTFontSource* added = sourceOf(first);
        if (added == nullptr) return 0;
        added->setUseCount(1);
        if (gRestoringContext != 0) added->addOwner(gRestoringContext);
        return 1;
    }
    case GPersistentDictionary::eEntry_Replace: {
        GTTFontSource* stored = sourceOf(first);
        GTTFontSource* pooled = sourceOf(second);
        if (stored == nullptr || pooled == nullptr) return 0;
        (void)pooled->lock();
        (void)stored->lock();
        int answer = 0;
        // The offered source takes the place only if it is newer and the pool alone uses the old
        // one. With pooled at version 3 and 3 uses and stored at version 5, the pooled object
        // stays, since others still hold it, but takes over the caches and becomes version 5.
        if (pooled->version() < stored->version() && pooled->useCount() < 2) {
            pooled->dropUse();
            stored->setUseCount(1);
            if (gRestoringContext != 0) stored->addOwner(gRestoringContext);
            answer = 1;
        } else {
            if (pooled->version() < stored->version()) {
                pooled->adoptCaches(*stored);
                pooled->setVersion(stored->version());
            }
            if (gRestoringContext != 0) pooled->addOwner(gRestoringContext);
        }
        (void)stored->unlock();
        (void)pooled->unlock();
        return answer;
    }
    case GPersistentDictionary::eEntry_Clear: {
        GTTFontSource* source = sourceOf(second);
        if (source == nullptr || gReleasingContext == 0) return 0;
        (void)source->lock();
        source->removeOwner(gReleasingContext);
        // One use left is the pool's own, so no font file holds the source.
        const bool doomed = source->ownerCount() == 0 && source->useCount() <= 1;
        (void)source->unlock();
        return doomed ? 1 : 0;
    }
    default:
        return 0;
    }
}

GTTFilePool* TTFilePool() { return gPool; }

bool InstallTTFilePool(GTTFilePool* pool)
{
    // A refused pool stays with the caller, who must still delete it.
    if (gPool != nullptr || pool == nullptr) return false;
    gPool = pool;
    return true;
}

void DestroyTTFilePool()
{
    delete gPool;
    gPool = nullptr;
}
