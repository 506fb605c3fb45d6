/*
 * Gives a code its replacement when it is first seen and answers the same one until clear. remap
 * writes the next code into the slot and only then calls codeAssigned, where the derived table
 * moves the next code on.
 */
#include "engine/foundation/GCodeRemapTable.h"

GCodeRemapTable::GCodeRemapTable() = default;

GCodeRemapTable::~GCodeRemapTable() = default;

bool GCodeRemapTable::keepsCode(uint16_t code) const
{
    return code < 0x100 || code > 0xFEFF || (code >= 0x2000 && code <= 0x20FF);
}

uint16_t GCodeRemapTable::remap(uint16_t code)
{
    // The first test holds even when a derived keepsCode leaves these codes out; without it the
    // page index would wrap.
    if (code < 0x100 || keepsCode(code)) {
        return code;
    }
    // Page 0 serves high byte 0x01, so 0x0141 lands in page 0, slot 0x41.
    const unsigned pageIndex = (code >> 8) - 1u;  // 0 to 253
    const unsigned slot = code & 0xFFu;
    if (!m_directory) {
        m_directory = std::make_unique<Directory>();
    }
    std::unique_ptr<Page>& page = (*m_directory)[pageIndex];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0);
    }
    if ((*page)[slot] != 0) {
        return (*page)[slot];
    }
    const uint16_t assigned = m_nextCode;
    (*page)[slot] = assigned;
    codeAssigned();
    return assigned;
}

uint16_t GCodeRemapTable::assignedCode(uint16_t code) const
{
    if (code < 0x100 || !m_directory) return 0;
    const std::unique_ptr<Page>& page = (*m_directory)[(code >> 8) - 1u];
    return page ? (*page)[code & 0xFFu] : 0;
}

void GCodeRemapTable::clear()
{
    m_directory.reset();
    m_nextCode = kFirstCode;
}
