/*
 * Converts single characters between a character set and UTF-16 by way of a short byte string in
 * the set's code page. Both directions first let through the sets that need no conversion. Codes
 * of two bytes travel with the high byte first.
 */
#include "engine/host/HostUnicodeConverter.h"

#include "platform/text/CodePage.h"
#include "platform/text/TextConversion.h"

#include <string>

namespace kv::host {

namespace {

constexpr uint16_t kReplacementCharacter = 0xFFFD;
constexpr uint16_t kDefaultCharacter = '?';

bool passesUnchanged(int32_t characterSet)
{
    return characterSet == kCharSetGlyphIndex || characterSet == kCharSetSymbol || characterSet == kCharSetUnicode;
}

std::string charsetOf(int32_t characterSet)
{
    return platform::charsetOfCodePage(CodePageOfCharacterSet(characterSet));
}

}  // namespace

uint16_t HostUnicodeConverter::toUnicode(uint16_t code, int32_t characterSet)
{
    if (passesUnchanged(characterSet)) return code;
    std::string bytes;
    // Code 0x82A0 becomes the bytes 82 A0, while 0x41 becomes the single byte 41.
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    std::u16string text;
    (void)platform::toUtf16(bytes, charsetOf(characterSet).c_str(), text);
    return text.empty() ? kReplacementCharacter : static_cast<uint16_t>(text[0]);
}

uint16_t HostUnicodeConverter::fromUnicode(uint16_t unicode, int32_t characterSet)
{
    if (passesUnchanged(characterSet)) return unicode;
    std::string bytes;
    if (!platform::fromUtf16(std::u16string(1, static_cast<char16_t>(unicode)), charsetOf(characterSet).c_str(), bytes))
        return kDefaultCharacter;
    // Going through uint8_t stops sign extension: byte 0xE9 answers 0x00E9, not 0xFFE9.
    if (bytes.size() == 1) return static_cast<uint8_t>(bytes[0]);
    if (bytes.size() == 2)
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]));
    return kDefaultCharacter;
}

}  // namespace kv::host
