#pragma once
#include <array>
#include <cstdint>
#include <vector>

class GDriver;

// One handle space of the driver server: 64 buckets of (handle, instance)
// entries, a handle's bucket being its value modulo 64 and new entries going
// to the end of their bucket. Handles are unique within a table and never 0.
// The table keeps pointers only; the server owns the instances and guards the
// table with its lock.
class GDriverHandleTable {
public:
    static constexpr uint32_t kBucketCount = 64;

    struct Entry {
        uint32_t handle;
        GDriver* object;
    };

    // The handle of a table: the identity.
    static uint32_t hashHandle(uint32_t handle) { return handle; }

    // Registers `object` under the first free handle from `seed` upwards
    // (0 counts as 1, and 0xFFFFFFFF is followed by 1); answers the handle.
    uint32_t add(GDriver* object, uint32_t seed);
    // The instance registered under `handle`, or null.
    GDriver* find(uint32_t handle) const;
    // Unregisters `handle` and answers its instance, or null when absent.
    GDriver* take(uint32_t handle);
    // The first entry, buckets in index order and each in order, for which
    // `test` answers true; null when none does.
    template <class Test>
    const Entry* findIf(Test test) const
    {
        for (const std::vector<Entry>& bucket : m_buckets)
            for (const Entry& entry : bucket)
                if (test(entry)) return &entry;
        return nullptr;
    }
    // Empties the table from the last bucket to the first, handing each
    // instance to `dispose`.
    template <class Dispose>
    void clear(Dispose dispose)
    {
        for (auto bucket = m_buckets.rbegin(); bucket != m_buckets.rend(); ++bucket) {
            std::vector<Entry> entries;
            entries.swap(*bucket);
            for (const Entry& entry : entries)
                dispose(entry.object);
        }
        m_entries = 0;
    }
    uint32_t entries() const { return m_entries; }

private:
    std::vector<Entry>& bucketOf(uint32_t handle) { return m_buckets[hashHandle(handle) % kBucketCount]; }
    const std::vector<Entry>& bucketOf(uint32_t handle) const { return m_buckets[hashHandle(handle) % kBucketCount]; }

    std::array<std::vector<Entry>, kBucketCount> m_buckets;
    uint32_t m_entries = 0;
};
