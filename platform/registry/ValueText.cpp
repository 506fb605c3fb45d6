#include "platform/registry/ValueText.h"

#include "platform/text/TextConversion.h"

#include <string>

namespace kv::platform {

namespace {

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
bool isText(DWORD type) { return type == 1 || type == 2 || type == 7; }

}  // namespace

std::vector<uint8_t> storedFromAnsi(DWORD type, std::span<const uint8_t> data)
{
    if (!isText(type)) return {data.begin(), data.end()};
    std::u16string text = ansiToUtf16({reinterpret_cast<const char*>(data.data()), data.size()});
    std::vector<uint8_t> stored;
    stored.reserve(text.size() * 2);
    for (char16_t c : text) {
        stored.push_back(static_cast<uint8_t>(c & 0xFF));
        stored.push_back(static_cast<uint8_t>(c >> 8));
    }
    return stored;
}

std::vector<uint8_t> ansiFromStored(DWORD type, const std::vector<uint8_t>& data)
{
    if (!isText(type)) return data;
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    std::string ansi = utf16ToAnsi(text);
    return {ansi.begin(), ansi.end()};
}

}  // namespace kv::platform
