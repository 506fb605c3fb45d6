/*
 * Converts one character at a time between a character set's code page and UTF-16, and judges
 * success by the returned count alone.
 */
#include "render/GUnicodeConverterNT.h"

#include "platform/gdi/Winddi.h"

namespace {

constexpr uint16_t kReplacementCharacter = 0xFFFD;

}  // namespace

uint16_t GUnicodeConverterNT::toUnicode(uint16_t code, int32_t characterSet)
{
    char byte[1] = {static_cast<char>(code & 0xFF)};
    WCHAR wide[1] = {};
    const INT written = EngMultiByteToWideChar(CodePageOfCharacterSet(characterSet), wide, sizeof wide, byte, 1);
    // The engine counts the wide side in bytes, so one converted character is reported as 2, not
    // 1.
    return written == static_cast<INT>(sizeof wide) ? static_cast<uint16_t>(wide[0]) : kReplacementCharacter;
}

uint16_t GUnicodeConverterNT::fromUnicode(uint16_t unicode, int32_t characterSet)
{
    WCHAR wide[1] = {static_cast<WCHAR>(unicode)};
    char bytes[2] = {};
    const INT written = EngWideCharToMultiByte(CodePageOfCharacterSet(characterSet), wide, sizeof wide, bytes, 2);
    if (written == 1) return static_cast<uint8_t>(bytes[0]);
    // A lead byte 0x82 with a trail byte 0xA0 becomes 0x82A0.
    if (written == 2)
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]));
    return 0;
}
