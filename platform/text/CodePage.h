#pragma once
#include "platform/win/WinTypes.h"

#include <string>

// Windows code-page conversions by code-page number, over iconv.
inline constexpr UINT CP_ACP = 0;  // the host's ANSI code page
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

namespace kv::platform {

// The iconv name of a Windows code page (932, 936, 949, 950, 874, 1361,
// 1250-1258, CP_UTF8, CP_ACP); empty for one the system does not use.
std::string charsetOfCodePage(UINT codePage);

}  // namespace kv::platform

// A length of -1 converts up to and including the terminating NUL. A zero
// output size answers the size needed. A result of 0 is a failure with the
// reason in GetLastError: ERROR_INVALID_PARAMETER (bad arguments or code
// page), ERROR_INSUFFICIENT_BUFFER, or ERROR_NO_UNICODE_TRANSLATION (only
// with MB_ERR_INVALID_CHARS).
int MultiByteToWideChar(
    UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
    int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
