/*
 * Converts between the text of a dialog field and a whole number. show goes through read and parse
 * before it writes, so a field holding 007 is left as typed when the number is 7.
 */
#include "uiplugin/sheet/GTypedNumber.h"

#include "platform/text/TextConversion.h"

#include <algorithm>
#include <string>

namespace {

constexpr int64_t kTypedNumberCeiling = int64_t {1} << 48;
constexpr int kTypedNumberLength = 64;

bool isSpace(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::optional<int64_t> GTypedNumber::parse(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    size_t digits = 0;
    // Capping after each digit keeps the next multiplication by 10 far inside int64_t, however
    // many digits follow.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        value = std::min(value * 10 + (text[i] - u'0'), kTypedNumberCeiling);
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // A lone sign has no digits, and 12 5 stops before the end; both are refused.
    if (digits == 0 || i != text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<int64_t> GTypedNumber::read(HWND dialog, uint32_t item)
{
    char16_t text[kTypedNumberLength + 1] = {};
    GetDlgItemTextW(dialog, static_cast<int>(item), text, kTypedNumberLength + 1);
    return parse(std::u16string_view(text));
}

void GTypedNumber::show(HWND dialog, uint32_t item, int64_t value)
{
    // Text that does not parse compares unequal to every number, so it is replaced.
    if (read(dialog, item) == value) return;
    const std::u16string text = kv::platform::utf8ToUtf16(std::to_string(value));
    SetDlgItemTextW(dialog, static_cast<int>(item), text.c_str());
}
