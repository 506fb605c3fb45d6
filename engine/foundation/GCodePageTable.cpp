/*
 * The high byte of a code picks the page and the low byte the entry: 0x8140 reads entry 0x40 of
 * page 0x81.
 */
#include "engine/foundation/GCodePageTable.h"

void GCodePageTable::setPage(uint16_t code, std::unique_ptr<Page> page) { m_pages[code >> 8] = std::move(page); }

int GCodePageTable::lookup(uint16_t code, uint16_t& value) const
{
    const std::unique_ptr<Page>& page = m_pages[code >> 8];
    if (!page) {
        return 0;
    }
    value = (*page)[code & 0xFFu];
    return 1;
}
