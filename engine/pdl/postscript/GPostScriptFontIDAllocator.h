#pragma once
#include "engine/foundation/GCodeRemapTable.h"

#include <cstdint>

// The PostScript generator's printer codes for 16-bit text: each page of
// 256 codes skips the low bytes 0x00 to 0x20, which PostScript fonts keep
// for control codes and the space, so the codes run 0x121 to 0x1FF, 0x221
// to 0x2FF and so on. Every code from 0x100 up is given one, so that a
// page's font only ever holds codes this table handed out.
class GPostScriptFontIDAllocator : public GCodeRemapTable {
public:
    // The first code of a page's run.
    static constexpr uint16_t kPageSkip = 0x21;

    GPostScriptFontIDAllocator();

    // Skips a new code's counter past the low bytes of its page before the
    // code is handed out.
    uint16_t remap(uint16_t code) override;

    // The counter plus one, stored and answered. With the wrap flag set an
    // answer of 0x80 moves the counter on to 0x8000, so the next answer is
    // 0x8001. Remapping moves the counter itself and never calls this.
    uint16_t advance();
    int32_t setWrap(int32_t flag) { return m_wrap = flag; }
    int32_t wrap() const { return m_wrap; }

protected:
    bool keepsCode(uint16_t code) const override;
    void codeAssigned() override;

private:
    int32_t m_wrap = 0;
};
