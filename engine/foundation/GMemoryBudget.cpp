/*
 * Does the budget's arithmetic so that usage saturates at 0 and at the limit instead of wrapping
 * around.
 */
#include "engine/foundation/GMemoryBudget.h"

uint32_t GMemoryBudget::consume(uint32_t n)
{
    // With limit 100 and 90 used, asking for 20 sets used to 100 and answers 0. Asking for 10 also
    // answers 0, so that answer does not tell an exact fit from a shortage.
    if (remaining() < n) {
        m_used = m_limit;
        return 0;
    }
    m_used += n;
    return remaining();
}

uint32_t GMemoryBudget::release(uint32_t n)
{
    m_used = n > m_used ? 0 : m_used - n;
    return remaining();
}

uint32_t GMemoryBudget::reset(uint32_t limit)
{
    m_used = 0;
    m_limit = limit;
    return m_limit;
}

uint32_t GMemoryBudget::clearUsage()
{
    m_used = 0;
    return m_limit;
}
