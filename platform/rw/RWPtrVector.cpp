/*
 * Checks the index against the current length before touching the vector, so an index equal to the
 * length already raises.
 */
#include "platform/rw/RWPtrVector.h"

#include "platform/rw/RWThrow.h"

void*& RWPtrVector::operator[](std::size_t i)
{
    if (i >= m_items.size()) {
        RWThrowIndexErr(i, m_items.size());
    }
    return m_items[i];
}

void* RWPtrVector::operator[](std::size_t i) const
{
    if (i >= m_items.size()) {
        RWThrowIndexErr(i, m_items.size());
    }
    return m_items[i];
}
