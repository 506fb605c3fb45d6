#pragma once
#include "platform/rw/RWMutex.h"

#include <atomic>
#include <cstdint>

// An intrusive reference count. It is kept as the number of holders minus
// one, so all ones means that nobody holds the object; a new object has no
// holder. Copying an object gives the copy no holder, and assignment leaves
// the target's count alone.
//
// The count is one atomic word: a change is a single atomic operation, and
// the mutex callers of the class library's protocol pass is not needed to
// keep two changes from colliding.
class RWReference {
public:
    RWReference() = default;
    RWReference(const RWReference&) { }
    RWReference& operator=(const RWReference&) { return *this; }

    // Number of holders.
    uint32_t references() const { return m_count.load(std::memory_order_relaxed) + 1; }
    // The stored count (holders minus one).
    uint32_t referenceCount() const { return m_count.load(std::memory_order_relaxed); }
    void addReference() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void addReference(RWMutex&) { addReference(); }
    // Drops one holder and answers how many remain; 0 after the last. The
    // last holder's drop sees every write the others made before theirs.
    uint32_t removeReference() { return m_count.fetch_sub(1, std::memory_order_acq_rel); }
    uint32_t removeReference(RWMutex&) { return removeReference(); }

private:
    std::atomic<uint32_t> m_count {0xFFFFFFFFu};
};
