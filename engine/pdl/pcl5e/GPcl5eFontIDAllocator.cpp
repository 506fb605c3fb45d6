/*
 * Gives character codes from 128 up a replacement on first use and repeats it afterwards, and
 * numbers font IDs from the same counter. The table is created block by block as codes turn up.
 */
#include "engine/pdl/pcl5e/GPcl5eFontIDAllocator.h"

namespace {

constexpr uint16_t kPassedCodes = 128;
constexpr uint16_t kHighRangeJumpFrom = 128;
constexpr uint16_t kHighRangeJumpTo = 0x8000;

}  // namespace

GPcl5eFontIDAllocator::GPcl5eFontIDAllocator() { setNextCode(kFirstCounter); }

GPcl5eFontIDAllocator::~GPcl5eFontIDAllocator() = default;

// Code 0 stands for "no code yet" in the table, so a counter that wraps
// round to give 0 skips it.
uint16_t GPcl5eFontIDAllocator::remap(uint16_t code)
{
    if (code < kPassedCodes) return code;
    // The high byte picks the block and the low byte the entry: 0x1234 becomes 0x11B4, entry 0xB4
    // of block 0x11.
    const unsigned d = code - kPassedCodes;
    if (!m_table) m_table = std::make_unique<Table>();
    std::unique_ptr<Block>& block = (*m_table)[d >> 8];
    if (!block) {
        block = std::make_unique<Block>();
        block->fill(0);
    }
    uint16_t& entry = (*block)[d & 0xFF];
    while (entry == 0) {
        const uint16_t counter = nextCode();
        entry = static_cast<uint16_t>(m_highRange != 0 ? counter + kHighRangeOffset : counter - kLowRangeOffset);
        setNextCode(static_cast<uint16_t>(counter + 1));
    }
    return entry;
}

void GPcl5eFontIDAllocator::clear()
{
    m_table.reset();
    GCodeRemapTable::clear();
}

uint16_t GPcl5eFontIDAllocator::nextFontID()
{
    const auto id = static_cast<uint16_t>(nextCode() + 1);
    setNextCode(id);
    // 128 itself is still returned; the next call then gives 0x8001.
    if (m_highRange != 0 && id == kHighRangeJumpFrom) setNextCode(kHighRangeJumpTo);
    return id;
}
