/*
 * Converts registry value data between callers' bytes and the stored form. The two ANSI functions
 * go through textValue and textOf, so text in both directions shares one encoding of its units.
 */
#include "platform/registry/ValueText.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/text/TextConversion.h"

#include <string>

namespace kv::platform {

namespace {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
bool isText(DWORD type) { return type == 1 || type == 2 || type == 7; }

}  // namespace

// Works on the whole span, so a terminating NUL is handed to the conversion with the rest; none is
// added or removed here.
std::vector<uint8_t> storedFromAnsi(DWORD type, std::span<const uint8_t> data)
{
    if (!isText(type)) return {data.begin(), data.end()};
    return textValue(ansiToUtf16({reinterpret_cast<const char*>(data.data()), data.size()}));
}

std::vector<uint8_t> ansiFromStored(DWORD type, const std::vector<uint8_t>& data)
{
    if (!isText(type)) return data;
    std::string ansi = utf16ToAnsi(textOf(data));
    return {ansi.begin(), ansi.end()};
}

std::vector<uint8_t> dwordValue(uint32_t value)
{
    std::vector<uint8_t> bytes;
    ByteWriter(bytes).writeU32(value);
    return bytes;
}

std::optional<uint32_t> dwordOf(std::span<const uint8_t> data)
{
    ByteReader reader(data);
    uint32_t value = 0;
    // Three bytes fail the read and five fail atEnd, so data of the wrong size is never widened or
    // cut to fit.
    if (!reader.readU32(value) || !reader.atEnd()) return std::nullopt;
    return value;
}

std::vector<uint8_t> textValue(std::u16string_view text)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    for (char16_t unit : text)
        writer.writeU16(unit);
    return bytes;
}

std::u16string textOf(std::span<const uint8_t> data)
{
    ByteReader reader(data);
    // Five bytes make two units: the division leaves out the odd last byte.
    std::u16string text(data.size() / 2, u'\0');
    for (char16_t& unit : text) {
        uint16_t value = 0;
        (void)reader.readU16(value);  // fits: the text has half as many units as bytes
        unit = static_cast<char16_t>(value);
    }
    return text;
}

}  // namespace kv::platform
