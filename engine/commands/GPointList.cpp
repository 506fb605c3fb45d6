/*
 * Manages an array that is either borrowed or owned, with m_storage at its start and m_first at
 * the first point in use. Dropping points moves only m_first, so an owned array must be freed
 * through m_storage.
 */
#include "engine/commands/GPointList.h"

#include <algorithm>
#include <new>

namespace {

// A new array holding `count` points from `points`, or null.
GPoint* pointListCopy(const GPoint* points, uint32_t count)
{
    GPoint* copy = new (std::nothrow) GPoint[count];
    if (copy != nullptr) std::copy(points, points + count, copy);
    return copy;
}

}  // namespace

GPointList::~GPointList() { clear(); }

int GPointList::makeOwned()
{
    if (m_owned != 0 || m_count == 0) return 1;
    GPoint* copy = pointListCopy(m_first, m_count);
    if (copy == nullptr) return 0;
    // Only the points still in use were copied: five points with two dropped become an array of
    // three.
    m_storage = m_first = copy;
    m_owned = 1;
    return 1;
}

void GPointList::takePointsOf(const GPointList& other)
{
    // Without this test, clear would empty the source before its points are read.
    if (&other == this) return;
    clear();
    if (other.m_count == 0) return;
    m_storage = m_first = other.m_first;
    m_count = other.m_count;
    if (other.m_owned != 0) (void)makeOwned();
}

void GPointList::adopt(GPoint* points, uint32_t count)
{
    clear();
    m_storage = m_first = points;
    m_count = count;
    m_owned = points != nullptr ? 1 : 0;
}

void GPointList::clear()
{
    if (m_owned != 0) delete[] m_storage;
    m_owned = 0;
    m_storage = m_first = nullptr;
    m_count = 0;
}

void GPointList::dropFirst()
{
    if (m_count == 0) return;
    ++m_first;
    --m_count;
}
