#pragma once
#include "platform/win/WinTypes.h"

// Temporary files, in HostConfig's private temporary directory. Paths are
// host paths in UTF-8 (narrow) or UTF-16 (wide).

// The temporary directory with a trailing separator: its length without the
// NUL when the buffer holds it, else the size needed with the NUL.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

// Names "<path>/<up to 3 prefix characters><hex number>.tmp" into a buffer
// of MAX_PATH characters. With uUnique 0 the file is created exclusively
// (mode 0600) under the first free number of a bounded series; otherwise the
// name is only formed. Answers the number used, or 0 with GetLastError:
// ERROR_INVALID_NAME for a refused directory or a prefix holding a
// separator, ERROR_BUFFER_OVERFLOW for a name past MAX_PATH,
// ERROR_FILE_EXISTS when every try was taken, or the creation's error.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
