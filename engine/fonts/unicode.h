#pragma once
#include <cstdint>

// Character-set codes carried by fonts, text strings, device fonts and the
// generators. Every other code names a code page (CodePageOfCharacterSet).
inline constexpr int32_t kCharSetGlyphIndex = 1;  // glyph indices, never converted
inline constexpr int32_t kCharSetRemapped = 2;    // codes remapped for a downloaded font
inline constexpr int32_t kCharSetSymbol = 3;      // never converted
inline constexpr int32_t kCharSetUnicode = 16;    // UTF-16 code units

// The code page a character-set code stands for; 0, the platform's default
// code page, for a code the table does not name (1, 3 and 16 among them).
uint32_t CodePageOfCharacterSet(int32_t characterSet);

// Converts single character codes between a character set and UTF-16. The
// platform services make the converter; a code that cannot be converted
// answers some 16-bit value rather than failing.
class GUnicodeConverter {
public:
    GUnicodeConverter() = default;
    GUnicodeConverter(const GUnicodeConverter&) = delete;
    GUnicodeConverter& operator=(const GUnicodeConverter&) = delete;

    virtual uint16_t toUnicode(uint16_t code, int32_t characterSet) = 0;
    // A two-byte code has its lead byte in the high byte.
    virtual uint16_t fromUnicode(uint16_t unicode, int32_t characterSet) = 0;
    // Also deletes the lock that guards the first creation of the
    // process-wide converter.
    virtual ~GUnicodeConverter();
};

// The process-wide converter, made through the platform services on first
// use and deleted when the library is unloaded; null while no platform
// services are installed or they make none.
GUnicodeConverter* UnicodeConverter();
