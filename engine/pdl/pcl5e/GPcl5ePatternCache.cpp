/*
 * Keeps track of which pattern the printer holds under each ID. A new pattern takes a slot with
 * nextSlot and then describes it with setEntry; in between the slot is free, so findShade passes
 * over it.
 */
#include "engine/pdl/pcl5e/GPcl5ePatternCache.h"

#include <algorithm>

int16_t GPcl5ePatternCache::findShade(uint8_t grey) const
{
    for (uint16_t i = 0; i < m_highWater; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.kind == eKind_Shade && entry.first <= grey && grey < entry.second) return static_cast<int16_t>(i + 1);
    }
    return 0;
}

uint16_t GPcl5ePatternCache::nextSlot()
{
    const uint16_t index = m_ring;
    m_entries[index] = Entry();
    // After index 255 the ring returns to 0, while the high-water count stays at 256.
    m_ring = static_cast<uint16_t>((m_ring + 1) % kEntries);
    m_highWater = std::max<uint16_t>(m_highWater, static_cast<uint16_t>(index + 1));
    return index;
}

void GPcl5ePatternCache::setEntry(uint16_t index, Kind kind, uint8_t palette, uint8_t first, uint8_t second)
{
    if (index >= kEntries) return;
    m_entries[index] = Entry {kind, palette, first, second};
}

uint8_t GPcl5ePatternCache::entryPalette(int16_t id) const
{
    if (id < 1 || id > kEntries) return 0;
    return m_entries[static_cast<size_t>(id - 1)].palette;
}
