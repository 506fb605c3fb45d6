/*
 * Keeps whole font tables in a fixed array of slots, one per table index, and writes them to and
 * reads them from a stream. A slot's state of 1 means the table has been stored, even with no
 * bytes, so an empty table differs from one never asked for. Storing takes over the block's bytes,
 * lookups hand out new block objects over them, and merging moves slots between caches.
 */
#include "engine/fonts/GTTTableCache.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/raster/GByteBlock.h"

#include <cstring>

KV_REGISTER_CLASS(GTTTableCache);

GTTTableCache::GTTTableCache(const GTTTableCache& other) : MPersistentClass(other), m_storeCount(other.m_storeCount)
{
    for (uint32_t i = 0; i < kSlots; ++i) {
        const Slot& from = other.m_slots[i];
        Slot& to = m_slots[i];
        to.state = from.state;
        to.length = from.length;
        // An empty slot keeps its state but gets no buffer, so a table cached as empty stays
        // cached in the copy.
        if (from.data && from.length != 0) {
            to.data.reset(new uint8_t[from.length]);
            std::memcpy(to.data.get(), from.data.get(), from.length);
        }
    }
}

GTTTableCache::~GTTTableCache() = default;

void GTTTableCache::store(uint32_t index, GByteBlock* block)
{
    if (index >= kSlots) {
        delete block;
        return;
    }
    Slot& slot = m_slots[index];
    slot.data.reset();
    slot.length = 0;
    if (block != nullptr) {
        // Detaching comes before the delete so that the bytes outlive the block object. A null
        // result leaves length 0, and the slot still counts as cached.
        uint8_t* bytes = block->detach();
        if (bytes != nullptr) {
            slot.data.reset(bytes);
            slot.length = block->size();
        }
        delete block;
    }
    slot.state = 1;
    ++m_storeCount;
}

GByteBlock* GTTTableCache::find(uint32_t index) const
{
    if (!isCached(index)) return nullptr;
    const Slot& slot = m_slots[index];
    if (slot.length == 0) return new GByteBlock(nullptr, 0, 1);
    // The block points into the slot, so a later store at this index frees the bytes under it.
    return new GByteBlock(slot.data.get(), slot.length, 0);
}

void GTTTableCache::mergeFrom(GTTTableCache& other)
{
    if (&other == this) return;
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& theirs = other.m_slots[i];
        Slot& mine = m_slots[i];
        if (theirs.state != 1 || mine.state == 1) continue;
        mine = std::move(theirs);
        // Moving empties only the data pointer; without this reset the other slot would still
        // claim state 1 and its old length.
        theirs = Slot {};
    }
}

bool GTTTableCache::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (!isSameObject(this, other)) return false;
    const auto* that = static_cast<const GTTTableCache*>(other);
    for (uint32_t i = 0; i < kSlots; ++i) {
        const Slot& a = m_slots[i];
        const Slot& b = that->m_slots[i];
        // The store count is left out, so caches with equal tables but different histories match.
        if (a.state != b.state || a.length != b.length) return false;
        if (a.length != 0 && std::memcmp(a.data.get(), b.data.get(), a.length) != 0) return false;
    }
    return true;
}

template <class Sink>
void GTTTableCache::saveFields(Sink& sink) const
{
    sink << version();
    putByte(sink, static_cast<uint8_t>(kSlots));
    sink << m_storeCount;
    for (const Slot& slot : m_slots) {
        sink << slot.state;
        if (slot.state != 1) continue;
        sink << slot.length;
        putBlock(sink, slot.data.get(), slot.length);
    }
}

// Slots beyond the 26 the cache has are read and dropped.
template <class Source>
void GTTTableCache::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    const uint8_t count = getByte(source);
    uint32_t storeCount = 0;
    source >> storeCount;
    if (!source.good()) return;
    // Filling a local array first leaves the cache unchanged when any read fails midway.
    std::array<Slot, kSlots> slots;
    for (uint32_t i = 0; i < count; ++i) {
        Slot slot;
        source >> slot.state;
        if (!source.good()) return;
        if (slot.state == 1) {
            source >> slot.length;
            if (!source.good() || !source.checkCount(slot.length)) return;
            if (slot.length != 0) {
                slot.data.reset(new uint8_t[slot.length]);
                getBlock(source, slot.data.get(), slot.length);
                if (!source.good()) return;
            }
        } else {
            slot = Slot {};
        }
        // With a count of 28, slots 26 and 27 are still read, which keeps the stream in step, then
        // dropped.
        if (i < kSlots) slots[i] = std::move(slot);
    }
    m_storeCount = storeCount;
    m_slots = std::move(slots);
}

template class MPersistentClass<GTTTableCache, MPersistentObject, ClassID::GTTTableCache>;
