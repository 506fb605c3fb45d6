#pragma once
#include "engine/foundation/GCodeRemapTable.h"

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
    void clear() override;

protected:
    bool keepsCode(uint16_t code) const override;
    void codeAssigned() override;
};
