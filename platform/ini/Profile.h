#pragma once
#include "platform/win/WinTypes.h"

// INI files. A file name without a drive or a leading separator is a file in
// the Windows directory; others go through hostPathOf. The Profile calls use
// "win.ini" in the Windows directory. Section, key and value text is in the
// ANSI code page (narrow) or UTF-16 (wide); narrow file names are UTF-8.
// Sizes count characters. Opening a file first removes the temporary files
// that killed writers left beside it.

// A value, or the default (trailing blanks removed) when absent, copied with
// its NUL; a value that does not fit is cut to nSize - 1 characters and that
// is the result. A null section lists the section names, a null key the key
// names of a section: each name ends in a NUL and the list in another; a list
// that does not fit is cut and answers nSize - 2.
DWORD GetPrivateProfileStringA(
    LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileStringW(
    LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// The value's leading decimal number (0 when it has none), or the default
// when the key is absent.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);

// The lines of a section as a list of "key=value" strings (comments left
// out), cut like the name lists.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// Sets a value, creating the file and section as needed; a null value
// deletes the key, a null key the whole section; all three null only asks
// for a flush, which succeeds (every write is stored when made). Text that
// would break the file's lines (line breaks anywhere, ']' in a section, '='
// in a key, or a key read back as a comment or section) is refused with
// ERROR_INVALID_PARAMETER; a write that would make the file larger than
// 16 MiB, the most a reader accepts, with ERROR_NOT_ENOUGH_QUOTA (a file that
// is larger already may still shrink).
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize);
DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize);
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString);
