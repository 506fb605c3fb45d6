#pragma once
#include "platform/win/WinTypes.h"

// The host's identity and well-known directories as Windows reports them,
// from HostConfig. Directory names are host paths in UTF-8 (narrow) or
// UTF-16 (wide); names of the computer and user are in the ANSI code page
// (narrow) or UTF-16.

inline constexpr LONG ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// The length without the NUL when the buffer holds the name, else the size
// needed with the NUL (nothing copied).
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);

// *lpnSize: buffer size in, length without the NUL out; a short buffer fails
// with ERROR_BUFFER_OVERFLOW and the size needed (with the NUL).
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD lpnSize);
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD lpnSize);

// *pcbBuffer: buffer size in, length with the NUL out; a short buffer fails
// with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);

// Reports Windows NT 5.0 (build 2195), or Windows 98 under a forced 9x
// identity, with the host's service-pack text (see HostConfig). The size
// field must be set.
BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
