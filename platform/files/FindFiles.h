#pragma once
#include "platform/win/WinTypes.h"

// The names of a folder that match a pattern, for folders named in Windows
// form (through hostPathOf). "*" stands for any run of characters and "?"
// for one; letter case does not count. Names come in ascending order.

inline constexpr LONG ERROR_NO_MORE_FILES = 18;

// What a search answers for each name: only what our callers read.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;  // FILE_ATTRIBUTE_DIRECTORY (0x10) or FILE_ATTRIBUTE_NORMAL (0x80)
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    WCHAR cFileName[MAX_PATH];  // zero-ended; longer names are left out
};

// The first match of "folder/pattern" and a handle for the rest, or
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or
// ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);
