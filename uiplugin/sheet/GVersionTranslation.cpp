/*
 * Turns the two numbers of a translation into display text, the language through the platform and
 * the code page through a fixed table searched from the top.
 */
#include "uiplugin/sheet/GVersionTranslation.h"

#include "platform/resources/VersionInfo.h"

namespace {

constexpr DWORD kLanguageNameBuffer = 256;

struct CodePageName {
    uint16_t codePage;
    const char16_t* name;
};

constexpr CodePageName kCodePageNames[] = {
    {0, u"7-bit ASCII"},
    {932, u"Windows, Japan (Shift - JIS X-0208)"},
    {949, u"Windows, Korea (Shift - KSC 5601)"},
    {950, u"Windows, Taiwan (GB5)"},
    {1200, u"Unicode"},
    {1250, u"Windows, Latin-2 (Eastern European)"},
    {1251, u"Windows, Cyrillic (Latin-6?)"},
    {1252, u"Windows, Multilingual"},
    {1253, u"Windows, Greek"},
    {1254, u"Windows, Turkish (Latin-5?)"},
    {1255, u"Windows, Hebrew"},
    {1256, u"Windows, Arabic"},
};

}  // namespace

int GVersionTranslation::languageName(RWWString& text) const
{
    // Zeroed, so the text is empty when the call writes nothing.
    char16_t name[kLanguageNameBuffer] = {};
    const DWORD length = VerLanguageNameW(m_language, name, kLanguageNameBuffer);
    text = RWWString(name);
    // For a name that does not fit, the call returns the size needed, so 256 or more means a cut
    // text.
    return length > 0 && length < kLanguageNameBuffer ? 1 : 0;
}

int GVersionTranslation::codePageName(RWWString& text) const
{
    for (const CodePageName& entry : kCodePageNames) {
        if (entry.codePage != m_codePage) continue;
        text = RWWString(entry.name);
        return 1;
    }
    // Clears what the caller's string held before.
    text = RWWString();
    return 0;
}
