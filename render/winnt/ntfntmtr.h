#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

class GFontRegistryNT;
class GLock;

// For every graphics-engine font object (by its font key), which owners, the
// font registries of the driver's devices, have realised it in which of its
// 20 slots. One table per loaded driver: when the engine destroys a font
// object it tells every owner to drop the fonts it realised from it. Owners
// are 32-bit numbers that the table issues and maps back to their registry.
// Every operation holds the table's lock; lock failures are reported (301,
// 302) and the operation goes on.
class GFontMetricsTableNT {
public:
    static constexpr uint32_t kSlots = 20;
    static constexpr uint32_t kBuckets = 64;
    using SlotList = std::vector<std::pair<uint32_t, uint32_t>>;  // (font key, slot)

    // Empty, with a lock from the platform services when there is one.
    GFontMetricsTableNT();
    ~GFontMetricsTableNT();
    GFontMetricsTableNT(const GFontMetricsTableNT&) = delete;
    GFontMetricsTableNT& operator=(const GFontMetricsTableNT&) = delete;

    // The driver's table, made on first use; null when it cannot be made.
    static GFontMetricsTableNT* instance();
    // The driver's table when there is one, without making it.
    static GFontMetricsTableNT* existing();
    // Deletes the driver's table (unload).
    static void destroyInstance();

    // A new owner number for the registry (0 when the table cannot grow),
    // and its end: the owner's marks go and the number no longer names it.
    uint32_t addOwner(GFontRegistryNT* registry);
    void removeOwner(uint32_t owner);

    // Slots from kSlots on are not kept: mark ignores them and the queries
    // answer 0.
    void mark(uint32_t font, uint32_t slot, uint32_t owner);
    int unmark(uint32_t font, uint32_t slot, uint32_t owner);
    int isMarked(uint32_t font, uint32_t slot, uint32_t owner);
    // Forgets the owner's marks on every font; empty font entries stay.
    void dropOwner(uint32_t owner);
    // Every owner drops what it realised from the font, and the font's entry
    // goes: 1, or 0 when the font had no entry.
    int release(uint32_t font);
    // Appends every (font, slot) that `from` has marked and `to` has not.
    void collect(uint32_t from, uint32_t to, SlotList& list);
    void clearAll();
    uint32_t fontCount() const { return m_count; }

private:
    struct OwnerRecord {
        uint32_t owner = 0;
        std::array<uint32_t, kSlots> flags {};
    };
    struct FontEntry {
        uint32_t font = 0;
        std::list<OwnerRecord> owners;
    };
    using Bucket = std::list<FontEntry>;

    static uint32_t hashOf(uint32_t font) { return (font >> 3) % kBuckets; }
    FontEntry* findEntry(uint32_t font);
    OwnerRecord* findRecord(uint32_t font, uint32_t owner);
    void lock(int line);
    void unlock(int line);

    std::array<Bucket, kBuckets> m_buckets;
    uint32_t m_count = 0;
    GLock* m_lock = nullptr;
    std::unordered_map<uint32_t, GFontRegistryNT*> m_owners;
    uint32_t m_nextOwner = 1;
};

// The engine destroyed the font object of the key: every device drops what
// it realised from it. 1 when some device had realised it.
int ReleaseRealizedFont(uint32_t fontKey);
