#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <array>
#include <cstdint>
#include <memory>

class GByteBlock;

// Whole TrueType tables kept by table index, 26 slots. A cached slot of
// length 0 records that the font has no such table.
class GTTTableCache : public MPersistentClass<GTTTableCache, MPersistentObject, ClassID::GTTTableCache> {
public:
    static constexpr uint32_t kSlots = 26;

    GTTTableCache() = default;
    GTTTableCache(const GTTTableCache& other);
    ~GTTTableCache() override;

    // Takes the block's bytes (a borrowed block is copied), deletes the block
    // object, marks the slot cached and counts the store. A null block caches
    // an empty slot. An index outside the slots is ignored.
    void store(uint32_t index, GByteBlock* block);
    // Null for an empty slot; else a new block sharing the cached bytes
    // without owning them (an empty block for a table the font lacks).
    [[nodiscard]] GByteBlock* find(uint32_t index) const;
    bool isCached(uint32_t index) const { return index < kSlots && m_slots[index].state == 1; }
    uint32_t cachedLength(uint32_t index) const { return index < kSlots ? m_slots[index].length : 0; }
    const uint8_t* cachedBytes(uint32_t index) const { return index < kSlots ? m_slots[index].data.get() : nullptr; }
    uint32_t storeCount() const { return m_storeCount; }
    // Moves every slot cached there and empty here; the store count stays.
    virtual void mergeFrom(GTTTableCache& other);
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    struct Slot {
        int32_t state = 0;
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> data;
    };
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint32_t m_storeCount = 0;
    std::array<Slot, kSlots> m_slots;
};

extern template class MPersistentClass<GTTTableCache, MPersistentObject, ClassID::GTTTableCache>;
