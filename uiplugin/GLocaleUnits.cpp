/*
 * Reads two regional settings through the profile functions on each call, so nothing is cached
 * here between calls.
 */
#include "uiplugin/GLocaleUnits.h"

#include "platform/ini/Profile.h"

namespace GLocaleUnits {

bool measuresInInches() { return GetProfileIntW(u"intl", u"iMeasure", 0) == 1; }

char16_t decimalSeparator()
{
    char16_t text[8] = {};
    GetProfileStringW(u"intl", u"sDecimal", u".", text, 8);
    return text[0] != u'\0' ? text[0] : u'.';
}

}  // namespace GLocaleUnits
