#pragma once
#include "engine/fonts/unicode.h"

// The rendering driver's Unicode converter: one character a call through the
// graphics engine's code-page services, in the code page that the engine's
// table gives the character set (CodePageOfCharacterSet; 0, the system's ANSI
// code page, for a set the table does not name). It keeps no state.
class GUnicodeConverterNT final : public GUnicodeConverter {
public:
    GUnicodeConverterNT() = default;

    // The low byte of the code alone; U+FFFD when the code page maps no
    // character to it.
    uint16_t toUnicode(uint16_t code, int32_t characterSet) override;
    // One byte as it is, two bytes with the lead byte high; 0 for anything
    // else.
    uint16_t fromUnicode(uint16_t unicode, int32_t characterSet) override;
};
