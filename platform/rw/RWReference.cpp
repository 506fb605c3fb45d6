/*
 * Changes the stored count while holding the caller's mutex.
 */
#include "platform/rw/RWReference.h"

#include <mutex>

void RWReference::addReference(RWMutex& mutex)
{
    std::lock_guard guard(mutex);
    ++m_count;
}

uint32_t RWReference::removeReference(RWMutex& mutex)
{
    std::lock_guard guard(mutex);
    // The value before the decrement, holders minus one, equals the holders left.
    return m_count--;
}
