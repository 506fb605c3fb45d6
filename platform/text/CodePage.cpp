/*
 * Converts text between Windows code pages and UTF-16 behind the two Windows calls. Each call
 * turns the code-page number into an iconv charset name, checks its arguments, converts the whole
 * input into a string of its own, and only then lets deliver measure or copy the result. The
 * caller's buffer is therefore written completely or not at all, and the usual first call with
 * size 0 does the same conversion work as the second.
 */
#include "platform/text/CodePage.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv::platform {

std::string charsetOfCodePage(UINT codePage)
{
    // An empty name marks a code page as unsupported, and both callers turn it into
    // ERROR_INVALID_PARAMETER. CP_ACP has no fixed name; it is asked of the host configuration on
    // each call.
    switch (codePage) {
    case CP_ACP:
        return HostConfig::ansiCodePage();
    case CP_UTF8:
        return "UTF-8";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1361:
        return "JOHAB";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    default:
        return {};
    }
}

}  // namespace kv::platform

namespace {

// Copies a converted text to the caller's buffer, or answers its size.
template <typename Char>
int deliver(const std::basic_string<Char>& text, Char* out, int outSize)
{
    // The Windows calls report sizes as int, so a longer result could not be expressed by the cast
    // below.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(text.size());
    // This test comes before the size check, so a null buffer with size 0 is a question and not an
    // error.
    if (outSize == 0) return needed;
    if (needed > outSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added here. "AB" passed with length -1 yields 3 units, the NUL included;
    // passed with length 2 it yields 2 and no NUL.
    std::copy(text.begin(), text.end(), out);
    return needed;
}

}  // namespace

int MultiByteToWideChar(
    UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar)
{
    std::string charset = kv::platform::charsetOfCodePage(CodePage);
    if (charset.empty() || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    bool exact = kv::platform::toUtf16({lpMultiByteStr, length}, charset.c_str(), wide);
    if (!exact && (dwFlags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(wide, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar)
{
    std::string charset = kv::platform::charsetOfCodePage(CodePage);
    bool utf8 = CodePage == CP_UTF8;
    if (charset.empty() || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) || (utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = static_cast<size_t>(cchWideChar);
    if (cchWideChar == -1) length = std::char_traits<char16_t>::length(lpWideCharStr) + 1;
    // UTF-8 can hold every character, so there the replacement only stands in for input that is
    // not valid UTF-16.
    std::string replacement = utf8 ? "\xEF\xBF\xBD" : "?";
    // Only the first byte of the default character is used; a default that is NUL keeps the "?".
    if (lpDefaultChar && *lpDefaultChar) replacement.assign(1, *lpDefaultChar);
    std::string narrow;
    bool exact = kv::platform::fromUtf16({lpWideCharStr, length}, charset.c_str(), narrow, replacement);
    // Set before delivery, so a call that only asks for the size reports it as well.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = exact ? FALSE : TRUE;
    return deliver(narrow, lpMultiByteStr, cbMultiByte);
}
