/*
 * Leaves codes below kFirstCode unchanged and repeats earlier assignments before it touches the
 * counter, so only a new code can use up a printer code.
 */
#include "engine/pdl/postscript/GPostScriptFontIDAllocator.h"

namespace {

constexpr uint16_t kWrapFrom = 0x80;
constexpr uint16_t kWrapTo = 0x8000;

}  // namespace

GPostScriptFontIDAllocator::GPostScriptFontIDAllocator() = default;

uint16_t GPostScriptFontIDAllocator::remap(uint16_t code)
{
    if (keepsCode(code)) return code;
    if (const uint16_t kept = assignedCode(code); kept != 0) return kept;
    // After 0x1FF the counter stands at 0x200 and moves to 0x221 here.
    if ((nextCode() & 0xFF) == 0) setNextCode(static_cast<uint16_t>(nextCode() + kPageSkip));
    return GCodeRemapTable::remap(code);
}

uint16_t GPostScriptFontIDAllocator::advance()
{
    const auto next = static_cast<uint16_t>(nextCode() + 1);
    setNextCode(m_wrap != 0 && next == kWrapFrom ? kWrapTo : next);
    return next;
}

void GPostScriptFontIDAllocator::codeAssigned() { setNextCode(static_cast<uint16_t>(nextCode() + 1)); }

bool GPostScriptFontIDAllocator::keepsCode(uint16_t code) const { return code < kFirstCode; }
