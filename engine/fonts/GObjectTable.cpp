/*
 * Stores shared objects by key in three hash tables with chained buckets. Lookups, additions and
 * removals go through Table::find, entry and take, and count follows the entries, including those
 * with no object. Only the second table has hooks, which change fonts on joining, on removal
 * through removeFromB and on exchange. Since objects are shared through counted pointers, other
 * holders of the font see such a change too.
 */
#include "engine/fonts/GObjectTable.h"

#include "engine/fonts/GFont.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"

#include <iterator>

GObjectTable::Entry* GObjectTable::Table::find(int32_t key)
{
    // Different keys can share a bucket, so the key is compared: 8 and 520 both land in bucket 1,
    // as 520 >> 3 is 65 and 65 % 64 is 1.
    for (Entry& entry : buckets[bucketOf(key)])
        if (entry.key == key) return &entry;
    return nullptr;
}

const GObjectTable::Entry* GObjectTable::Table::find(int32_t key) const
{
    for (const Entry& entry : buckets[bucketOf(key)])
        if (entry.key == key) return &entry;
    return nullptr;
}

GObjectTable::Entry& GObjectTable::Table::entry(int32_t key)
{
    if (Entry* found = find(key)) return *found;
    auto& bucket = buckets[bucketOf(key)];
    // A forward_list has no access to its end, so the last position is found by walking;
    // before_begin() covers an empty bucket.
    auto last = bucket.before_begin();
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
        last = it;
    ++count;
    return *bucket.insert_after(last, Entry {key, GCountedPtr()});
}

MHandle<MPersistentObject> GObjectTable::Table::take(int32_t key, bool& found)
{
    found = false;
    auto& bucket = buckets[bucketOf(key)];
    // The position before trails one step behind, because erase_after needs the predecessor.
    for (auto before = bucket.before_begin(), it = bucket.begin(); it != bucket.end(); before = it++) {
        if (it->key != key) continue;
        // The handle takes a reference before the entry lets go of its own.
        MHandle<MPersistentObject> object(it->object.get());
        bucket.erase_after(before);
        --count;
        found = true;
        return object;
    }
    return {};
}

void GObjectTable::Table::clear()
{
    for (auto& bucket : buckets)
        bucket.clear();
    count = 0;
}

GObjectTable::GObjectTable(uint32_t owner) : m_owner(owner) { }

GObjectTable::~GObjectTable() = default;

void GObjectTable::addToA(int32_t key, MPersistentObject* object) { add(m_a, key, object); }

void GObjectTable::addToB(int32_t key, MPersistentObject* object)
{
    if (object != nullptr) prepareForB(*object);
    add(m_b, key, object);
}

void GObjectTable::addToC(int32_t key, MPersistentObject* object) { add(m_c, key, object); }

// An entry that holds no object is erased too, but the answer is then 0, as for a missing key.
int GObjectTable::removeFromA(int32_t key) { return takeFromA(key) ? 1 : 0; }

int GObjectTable::removeFromB(int32_t key)
{
    Entry* entry = m_b.find(key);
    // Unlike in the other two tables, an entry without an object stays in place here.
    if (entry == nullptr || entry->object.get() == nullptr) return 0;
    // Must run before take(), which erases the entry and whose dropped handle may be the last
    // reference.
    releaseFromB(*entry->object.get());
    bool found = false;
    (void)m_b.take(key, found);
    return 1;
}

int GObjectTable::removeFromC(int32_t key) { return takeFromC(key) ? 1 : 0; }

MHandle<MPersistentObject> GObjectTable::takeFromA(int32_t key)
{
    bool found = false;
    return m_a.take(key, found);
}

MHandle<MPersistentObject> GObjectTable::takeFromB(int32_t key)
{
    bool found = false;
    MHandle<MPersistentObject> object = m_b.take(key, found);
    // After a miss containsInB answers 1 for the key and countB is one higher. A font taken by
    // this method keeps its ID, as releaseFromB is not called.
    if (!found) m_b.entry(key);
    return object;
}

MHandle<MPersistentObject> GObjectTable::takeFromC(int32_t key)
{
    bool found = false;
    return m_c.take(key, found);
}

MPersistentObject* GObjectTable::copyFromA(int32_t key) { return copyOf(m_a, key); }

MPersistentObject* GObjectTable::copyFromB(int32_t key) { return copyOf(m_b, key); }

MPersistentObject* GObjectTable::copyFromC(int32_t key) { return copyOf(m_c, key); }

MPersistentObject* GObjectTable::entryInC(int32_t key) { return m_c.entry(key).object.get(); }

MPersistentObject* GObjectTable::entryInA(int32_t key) { return m_a.entry(key).object.get(); }

GNoBrush* GObjectTable::newNoBrush() { return new GNoBrush; }

GNoPen* GObjectTable::newNoPen() { return new GNoPen; }

void GObjectTable::clear()
{
    // No hook runs here, so fonts dropped from the second table keep their IDs.
    m_a.clear();
    m_b.clear();
    m_c.clear();
}

int GObjectTable::containsInB(int32_t key) const { return m_b.find(key) != nullptr ? 1 : 0; }

int GObjectTable::containsInA(int32_t key) const { return m_a.find(key) != nullptr ? 1 : 0; }

int GObjectTable::containsInC(int32_t key) const { return m_c.find(key) != nullptr ? 1 : 0; }

void GObjectTable::moveAllTo(GObjectTable& other)
{
    // The first and third tables are merged into the other's, replacing objects under equal keys,
    // while the second tables are swapped. The clear therefore also drops what the other held in
    // its second table, and it has to come last.
    copyCInto(other);
    copyAInto(other);
    exchangeB(other);
    clear();
}

uint16_t GObjectTable::generation() const { return m_generation; }

// Wraps from 65535 to 0, a value that neither construction nor a reset gives.
void GObjectTable::nextGeneration() { ++m_generation; }

void GObjectTable::resetGeneration() { m_generation = 1; }

void GObjectTable::copyAInto(GObjectTable& other) const { copyInto(m_a, other.m_a); }

void GObjectTable::exchangeB(GObjectTable& other)
{
    std::swap(m_b, other.m_b);
    // Only the objects that went to the other table are rebound; those received in return keep
    // their owner.
    for (auto& bucket : other.m_b.buckets)
        for (Entry& entry : bucket)
            if (entry.object.get() != nullptr) other.bindToOwner(*entry.object.get(), other.m_owner);
}

void GObjectTable::copyCInto(GObjectTable& other) const { copyInto(m_c, other.m_c); }

void GObjectTable::prepareForB(MPersistentObject& object)
{
    if (auto* font = dynamic_cast<GFont*>(&object)) (void)font->setUserValue16(0);
}

void GObjectTable::releaseFromB(MPersistentObject& object)
{
    if (auto* font = dynamic_cast<GFont*>(&object)) font->clearFontId();
}

// The owner value is the handle under which the driver server knows the job
// context; a font moved in belongs to that context from now on.
void GObjectTable::bindToOwner(MPersistentObject& object, uint32_t owner)
{
    if (auto* font = dynamic_cast<GFont*>(&object)) (void)font->setOwner(GFontContextHooks::contextOf(owner));
}

void GObjectTable::add(Table& table, int32_t key, MPersistentObject* object) { table.entry(key).object = object; }

MPersistentObject* GObjectTable::copyOf(Table& table, int32_t key)
{
    MPersistentObject* object = table.entry(key).object.get();
    return object != nullptr ? object->copy() : nullptr;
}

void GObjectTable::copyInto(const Table& from, Table& to)
{
    // Objects are shared, not duplicated. An empty entry is copied as well and replaces an object
    // the target held under that key.
    for (const auto& bucket : from.buckets)
        for (const Entry& entry : bucket)
            add(to, entry.key, entry.object.get());
}
