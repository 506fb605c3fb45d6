/*
 * Keeps one bit for each font and page; only marking makes the table grow, so asking about or
 * clearing a font beyond its end changes nothing.
 */
#include "engine/pdl/postscript/GPostScriptPageTable.h"

bool GPostScriptPageTable::isPageDefined(int32_t font, uint8_t page) const
{
    const uint16_t row = rowOf(font);
    if (row >= m_rows.size()) return false;
    return (m_rows[row][page / 8] & (1u << (page & 7))) != 0;
}

void GPostScriptPageTable::markPageDefined(int32_t font, uint8_t page)
{
    const uint16_t row = rowOf(font);
    if (row >= m_rows.size()) m_rows.resize(static_cast<size_t>(row) + 1);
    // Page 10 is bit 2 of byte 1.
    m_rows[row][page / 8] = static_cast<uint8_t>(m_rows[row][page / 8] | (1u << (page & 7)));
    if (row > m_highestPageFont) m_highestPageFont = row;
}

void GPostScriptPageTable::clearFontPages(int32_t font)
{
    const uint16_t row = rowOf(font);
    if (row < m_rows.size()) m_rows[row].fill(0);
}
