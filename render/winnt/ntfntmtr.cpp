/*
 * Records which device registry has realised which engine font in which slot, so that the end of a
 * font object reaches each holder. A registry gets a number from addOwner, mark files its flags
 * under the font's bucket, font entry and owner record, and release turns the numbers back into
 * registries and calls their drop. Buckets, count and owner map share one lock; findEntry and
 * findRecord do not take it, so their callers must hold it. A registry has to call removeOwner
 * before it dies, because release calls through the stored pointer.
 */
#include "render/winnt/ntfntmtr.h"

#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"
#include "render/winnt/GFontRegistryNT.h"

#include <atomic>
#include <new>

namespace {

// A pointer, not a static object: the driver deletes the table when it is
// disabled, which may come after the image's static objects have ended.
std::atomic<GFontMetricsTableNT*> gMetricsTable {nullptr};

// Runs a step that may throw for want of memory: the mark is then left out,
// which makes the font realised again.
template <class Step>
void orLeftOut(Step step)
{
    // Callers run this while holding the table's lock; catching bad_alloc here lets them reach
    // their unlock.
    try {
        step();
    } catch (const std::bad_alloc&) { }
}

}  // namespace

GFontMetricsTableNT::GFontMetricsTableNT()
{
    if (GOSFactory* factory = GOSFactory::instance()) m_lock = factory->createLock();
}

GFontMetricsTableNT::~GFontMetricsTableNT()
{
    // clearAll takes the lock, so the lock can only be deleted after it.
    clearAll();
    delete m_lock;
}

GFontMetricsTableNT* GFontMetricsTableNT::instance()
{
    // The acquire load pairs with the exchange that installs the table, so a thread that sees the
    // pointer also sees a fully constructed table.
    GFontMetricsTableNT* table = gMetricsTable.load(std::memory_order_acquire);
    if (table != nullptr) return table;
    // Devices made at once on two threads share the one table the first of
    // them installs; the other's is deleted unused.
    auto* made = new (std::nothrow) GFontMetricsTableNT;
    if (made == nullptr) return nullptr;
    // When the exchange fails it writes the pointer already installed into table, which is then
    // the one returned.
    if (gMetricsTable.compare_exchange_strong(table, made, std::memory_order_acq_rel)) return made;
    delete made;
    return table;
}

GFontMetricsTableNT* GFontMetricsTableNT::existing() { return gMetricsTable.load(std::memory_order_acquire); }

// The pointer is cleared before the table is deleted, so later calls of existing answer null; a
// second call deletes null, which does nothing.
void GFontMetricsTableNT::destroyInstance() { delete gMetricsTable.exchange(nullptr, std::memory_order_acq_rel); }

void GFontMetricsTableNT::lock(int line)
{
    // Without a lock object the operations run unguarded. The line passed in is the caller's, so a
    // report points at the operation that failed.
    if (m_lock != nullptr && m_lock->lock() != 0) ReportError(2, kErrorLockAcquire, "ntfntmtr", line, "");
}

void GFontMetricsTableNT::unlock(int line)
{
    if (m_lock != nullptr && m_lock->unlock() != 0) ReportError(2, kErrorLockRelease, "ntfntmtr", line, "");
}

uint32_t GFontMetricsTableNT::addOwner(GFontRegistryNT* registry)
{
    lock(__LINE__);
    uint32_t owner = 0;
    orLeftOut([&] {
        // 0 means failure to the caller, so it is never issued. After the counter wraps, numbers
        // still in use are skipped too.
        while (m_nextOwner == 0 || m_owners.count(m_nextOwner) != 0)
            ++m_nextOwner;
        m_owners.emplace(m_nextOwner, registry);
        owner = m_nextOwner++;
    });
    unlock(__LINE__);
    return owner;
}

void GFontMetricsTableNT::removeOwner(uint32_t owner)
{
    // dropOwner takes and frees the lock itself, so it runs before the lock is taken here.
    dropOwner(owner);
    lock(__LINE__);
    m_owners.erase(owner);
    unlock(__LINE__);
}

GFontMetricsTableNT::FontEntry* GFontMetricsTableNT::findEntry(uint32_t font)
{
    // The key's low three bits do not affect the bucket: key 520 gives 520 >> 3 = 65, and 65 % 64
    // = bucket 1.
    for (FontEntry& entry : m_buckets[hashOf(font)])
        if (entry.font == font) return &entry;
    return nullptr;
}

GFontMetricsTableNT::OwnerRecord* GFontMetricsTableNT::findRecord(uint32_t font, uint32_t owner)
{
    FontEntry* entry = findEntry(font);
    if (entry == nullptr) return nullptr;
    for (OwnerRecord& record : entry->owners)
        if (record.owner == owner) return &record;
    return nullptr;
}

void GFontMetricsTableNT::mark(uint32_t font, uint32_t slot, uint32_t owner)
{
    if (slot >= kSlots) return;
    lock(__LINE__);
    orLeftOut([&] {
        FontEntry* entry = findEntry(font);
        if (entry == nullptr) {
            Bucket& bucket = m_buckets[hashOf(font)];
            // List nodes do not move when others are added, so the entry pointer stays good. If
            // memory runs out further down, the entry remains without an owner record, which the
            // other operations accept.
            bucket.emplace_back().font = font;
            entry = &bucket.back();
            ++m_count;
        }
        OwnerRecord* record = findRecord(font, owner);
        if (record == nullptr) {
            entry->owners.emplace_back().owner = owner;
            record = &entry->owners.back();
        }
        record->flags[slot] = 1;
    });
    unlock(__LINE__);
}

int GFontMetricsTableNT::unmark(uint32_t font, uint32_t slot, uint32_t owner)
{
    lock(__LINE__);
    OwnerRecord* record = slot < kSlots ? findRecord(font, owner) : nullptr;
    // Only the flag is cleared; the record and font entry stay. The answer 1 means the owner has a
    // record for the font, even if this slot was not marked.
    if (record != nullptr) record->flags[slot] = 0;
    unlock(__LINE__);
    return record != nullptr ? 1 : 0;
}

int GFontMetricsTableNT::isMarked(uint32_t font, uint32_t slot, uint32_t owner)
{
    lock(__LINE__);
    const OwnerRecord* record = slot < kSlots ? findRecord(font, owner) : nullptr;
    const int marked = record != nullptr && record->flags[slot] == 1 ? 1 : 0;
    unlock(__LINE__);
    return marked;
}

void GFontMetricsTableNT::dropOwner(uint32_t owner)
{
    lock(__LINE__);
    for (Bucket& bucket : m_buckets)
        for (FontEntry& entry : bucket)
            entry.owners.remove_if([owner](const OwnerRecord& record) { return record.owner == owner; });
    unlock(__LINE__);
}

int GFontMetricsTableNT::release(uint32_t font)
{
    lock(__LINE__);
    Bucket& bucket = m_buckets[hashOf(font)];
    auto entry = bucket.begin();
    while (entry != bucket.end() && entry->font != font)
        ++entry;
    if (entry == bucket.end()) {
        unlock(__LINE__);
        return 0;
    }
    // The entry leaves the bucket before any owner is told, so the loop walks a local object that
    // changes to the bucket cannot disturb.
    FontEntry gone = std::move(*entry);
    bucket.erase(entry);
    --m_count;
    for (OwnerRecord& record : gone.owners) {
        const auto owner = m_owners.find(record.owner);
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
            // drop is called once per marked slot: flags on slots 2 and 5 give two calls. Marks
            // whose owner number is no longer in the map are passed over.
            if (record.flags[slot] != 1) continue;
            // The owner's drop does not take this table's lock again.
            if (owner != m_owners.end() && owner->second != nullptr) owner->second->drop(font, slot);
            record.flags[slot] = 0;
        }
    }
    unlock(__LINE__);
    return 1;
}

void GFontMetricsTableNT::collect(uint32_t from, uint32_t to, SlotList& list)
{
    lock(__LINE__);
    orLeftOut([&] {
        for (Bucket& bucket : m_buckets) {
            for (FontEntry& entry : bucket) {
                const OwnerRecord* source = nullptr;
                const OwnerRecord* target = nullptr;
                for (const OwnerRecord& record : entry.owners) {
                    if (record.owner == from && source == nullptr) source = &record;
                    if (record.owner == to && target == nullptr) target = &record;
                }
                // Without a source record the font adds nothing; without a target record all the
                // source's marks count as lacking. With source slots 2 and 5 and target slot 5,
                // only (font, 2) is appended.
                if (source == nullptr) continue;
                for (uint32_t slot = 0; slot < kSlots; ++slot)
                    if (source->flags[slot] == 1 && (target == nullptr || target->flags[slot] != 1))
                        list.emplace_back(entry.font, slot);
            }
        }
    });
    unlock(__LINE__);
}

void GFontMetricsTableNT::clearAll()
{
    lock(__LINE__);
    for (Bucket& bucket : m_buckets)
        bucket.clear();
    // Owner numbers are kept, so registries can go on marking after a clear.
    m_count = 0;
    unlock(__LINE__);
}

int ReleaseRealizedFont(uint32_t fontKey)
{
    // Uses existing rather than instance, so a font's end does not create a table just to find it
    // empty.
    GFontMetricsTableNT* table = GFontMetricsTableNT::existing();
    return table != nullptr ? table->release(fontKey) : 0;
}
