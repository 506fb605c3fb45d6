#pragma once
#include "platform/rw/RWMutex.h"

#include <cstdint>

// An intrusive reference count. It is kept as the number of holders minus
// one, so all ones means that nobody holds the object; a new object has no
// holder. Copying an object gives the copy no holder, and assignment leaves
// the target's count alone.
class RWReference {
public:
    RWReference() = default;
    RWReference(const RWReference&) { }
    RWReference& operator=(const RWReference&) { return *this; }

    // Number of holders.
    uint32_t references() const { return m_count + 1; }
    // The stored count (holders minus one).
    uint32_t referenceCount() const { return m_count; }
    void addReference(RWMutex& mutex);
    // Drops one holder and answers how many remain; 0 after the last.
    uint32_t removeReference(RWMutex& mutex);

private:
    uint32_t m_count = 0xFFFFFFFFu;
};
