/*
 * Files driver instances in buckets chosen by handle, so a lookup scans one bucket; taking an
 * instance out unlists it without deleting it.
 */
#include "engine/driver/GDriverHandleTable.h"

#include <algorithm>

uint32_t GDriverHandleTable::add(GDriver* object, uint32_t seed)
{
    uint32_t handle = seed == 0 ? 1 : seed;
    // Probes upward past handles in use; if 4294967295 is taken, the increment wraps to 0 and
    // probing resumes at 1, so 0 is never issued.
    while (find(handle) != nullptr)
        if (++handle == 0) handle = 1;
    bucketOf(handle).push_back({handle, object});
    ++m_entries;
    return handle;
}

GDriver* GDriverHandleTable::find(uint32_t handle) const
{
    const std::vector<Entry>& bucket = bucketOf(handle);
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.handle == handle; });
    return it == bucket.end() ? nullptr : it->object;
}

GDriver* GDriverHandleTable::take(uint32_t handle)
{
    std::vector<Entry>& bucket = bucketOf(handle);
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.handle == handle; });
    if (it == bucket.end()) return nullptr;
    // Read before the erase, which invalidates the iterator.
    GDriver* object = it->object;
    bucket.erase(it);
    --m_entries;
    return object;
}
