#pragma once
#include "engine/fonts/unicode.h"

namespace kv::host {

// The Unicode converter of this host: each code page of the character-set
// codes goes through the platform's iconv conversions. Glyph indices, symbol
// codes and UTF-16 pass unchanged. A code the set does not define answers
// U+FFFD; a character the set cannot hold answers '?'.
class HostUnicodeConverter final : public GUnicodeConverter {
public:
    uint16_t toUnicode(uint16_t code, int32_t characterSet) override;
    uint16_t fromUnicode(uint16_t unicode, int32_t characterSet) override;
};

}  // namespace kv::host
