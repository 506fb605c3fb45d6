/*
 * Searches, counts and removes colours in a list of borrowed pointers. One matching rule serves
 * all of these methods, so they agree on what is the same colour. Removing an entry drops the
 * pointer and leaves the colour object alive.
 */
#include "engine/graphics/GColorVector.h"

#include "engine/graphics/GColor.h"

#include <algorithm>

namespace {

bool matches(const GColor* entry, const GColor* color)
{
    // Identity is tested first, so a null colour finds a null entry, and isEquivalent is not
    // called through a null entry.
    return entry == color || (entry != nullptr && entry->isEquivalent(color));
}

}  // namespace

int32_t GColorVector::indexOf(const GColor* color) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (matches(m_entries[i], color)) return static_cast<int32_t>(i);
    return -1;
}

void GColorVector::append(GColor* color)
{
    // By its own size once past the first step: a long palette is not copied
    // again at every step.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + std::max<size_t>(kGrowth, m_entries.size()));
    m_entries.push_back(color);
}

uint32_t GColorVector::occurrencesOf(const GColor* color) const
{
    return static_cast<uint32_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [&](const GColor* e) { return matches(e, color); }));
}

GColor* GColorVector::remove(const GColor* color)
{
    const int32_t index = indexOf(color);
    if (index < 0) return nullptr;
    // Taken before the erase. It is the stored pointer, which may be a different object from the
    // equivalent `color` passed in.
    GColor* found = m_entries[static_cast<size_t>(index)];
    m_entries.erase(m_entries.begin() + index);
    return found;
}

uint32_t GColorVector::removeAll(const GColor* color)
{
    const auto before = m_entries.size();
    // The dropped pointers are not handed back, so a caller that has to delete these colours must
    // hold them elsewhere.
    std::erase_if(m_entries, [&](const GColor* e) { return matches(e, color); });
    return static_cast<uint32_t>(before - m_entries.size());
}
