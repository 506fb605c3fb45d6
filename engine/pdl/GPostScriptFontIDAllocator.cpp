/*
 * Steps printer codes through pages of 256, jumping over the skipped low bytes of each.
 */
#include "engine/pdl/GPostScriptFontIDAllocator.h"

GPostScriptFontIDAllocator::GPostScriptFontIDAllocator() { setNextCode(kFirstCode + kPageSkip); }

void GPostScriptFontIDAllocator::clear()
{
    GCodeRemapTable::clear();
    setNextCode(kFirstCode + kPageSkip);
}

void GPostScriptFontIDAllocator::codeAssigned()
{
    auto next = static_cast<uint16_t>(nextCode() + 1);
    // After 0x1FF comes 0x200, whose zero low byte moves it on to 0x221.
    if ((next & 0xFF) == 0) next = static_cast<uint16_t>(next + kPageSkip);
    setNextCode(next);
}

bool GPostScriptFontIDAllocator::keepsCode(uint16_t code) const { return code < kFirstCode; }
