#pragma once
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MHandle.h"

#include <array>
#include <cstdint>
#include <forward_list>

class MPersistentObject;

// Three tables of shared engine objects keyed by 32-bit keys, each entry
// holding its object through a counted pointer, with an owner value and a
// generation counter. Each table has 64 buckets; a key's bucket is the key
// taken unsigned, shifted right by 3, modulo 64. Fonts in the second table
// are bound to the table's owner value, the handle of a job context: joining
// the table clears a font's 16-bit user value, leaving it through
// removeFromB clears its font ID, and moving to another table makes the
// other's context its owner.
class GNoBrush;
class GNoPen;

class GObjectTable {
public:
    explicit GObjectTable(uint32_t owner);
    virtual ~GObjectTable();
    GObjectTable(const GObjectTable&) = delete;
    GObjectTable& operator=(const GObjectTable&) = delete;

    // The entry of `key` holds `object` afterwards; an object it held before is
    // released.
    virtual void addToA(int32_t key, MPersistentObject* object);
    virtual void addToB(int32_t key, MPersistentObject* object);
    virtual void addToC(int32_t key, MPersistentObject* object);
    [[nodiscard]] virtual int removeFromA(int32_t key);
    [[nodiscard]] virtual int removeFromB(int32_t key);
    [[nodiscard]] virtual int removeFromC(int32_t key);
    // Remove the entry and hand its object over: the answer keeps it alive
    // for as long as the caller holds it. Empty when the key was absent.
    virtual MHandle<MPersistentObject> takeFromA(int32_t key);
    // A missing key first gets an empty entry, which stays.
    virtual MHandle<MPersistentObject> takeFromB(int32_t key);
    virtual MHandle<MPersistentObject> takeFromC(int32_t key);
    // A new copy of the object under the key (the caller owns it), or null. A
    // missing key gets an empty entry.
    [[nodiscard]] virtual MPersistentObject* copyFromA(int32_t key);
    [[nodiscard]] virtual MPersistentObject* copyFromB(int32_t key);
    [[nodiscard]] virtual MPersistentObject* copyFromC(int32_t key);
    // The object under the key, kept by the table; a missing key gets an
    // empty entry.
    virtual MPersistentObject* entryInC(int32_t key);
    virtual MPersistentObject* entryInA(int32_t key);
    // A new no-brush or no-pen attribute, owned by the caller.
    [[nodiscard]] virtual GNoBrush* newNoBrush();
    [[nodiscard]] virtual GNoPen* newNoPen();
    virtual void clear();
    // 1 when the key has an entry, even an empty one.
    virtual int containsInB(int32_t key) const;
    virtual int containsInA(int32_t key) const;
    virtual int containsInC(int32_t key) const;
    // Hands every entry to `other`, then clears this table.
    virtual void moveAllTo(GObjectTable& other);
    virtual uint16_t generation() const;
    virtual void nextGeneration();
    virtual void resetGeneration();
    virtual void copyAInto(GObjectTable& other) const;
    // The two second tables trade contents; the objects now in the other's
    // are bound to the other's owner.
    virtual void exchangeB(GObjectTable& other);
    virtual void copyCInto(GObjectTable& other) const;

    uint32_t owner() const { return m_owner; }
    uint32_t countA() const { return m_a.count; }
    uint32_t countB() const { return m_b.count; }
    uint32_t countC() const { return m_c.count; }
    static uint32_t bucketOf(int32_t key) { return (static_cast<uint32_t>(key) >> 3) % kBuckets; }
    static constexpr uint32_t kBuckets = 64;

protected:
    // Called before an object joins the second table: a font's user value
    // becomes 0.
    virtual void prepareForB(MPersistentObject& object);
    // Called before an object leaves the second table through removeFromB: a
    // font's ID becomes 0.
    virtual void releaseFromB(MPersistentObject& object);
    // Binds an object of the second table to an owner value: a font's owner
    // becomes the job context of that handle.
    virtual void bindToOwner(MPersistentObject& object, uint32_t owner);

private:
    struct Entry {
        int32_t key;
        GCountedPtr object;
    };
    struct Table {
        std::array<std::forward_list<Entry>, kBuckets> buckets;
        uint32_t count = 0;
        Entry* find(int32_t key);
        const Entry* find(int32_t key) const;
        // The entry of `key`, appended empty at the end of its bucket when absent.
        Entry& entry(int32_t key);
        // Removes the entry and answers its object's handle (empty when absent).
        MHandle<MPersistentObject> take(int32_t key, bool& found);
        void clear();
    };
    static void add(Table& table, int32_t key, MPersistentObject* object);
    static MPersistentObject* copyOf(Table& table, int32_t key);
    static void copyInto(const Table& from, Table& to);

    Table m_a;
    Table m_b;
    Table m_c;
    uint32_t m_owner;
    uint16_t m_generation = 1;
};
