#pragma once
// Version information: the RT_VERSION resource of a file, in the VS_VERSIONINFO
// layout (fixed information at byte 40, then the StringFileInfo and
// VarFileInfo blocks). The file's resources are "<path>.kvres" (Resources.h).
#include "platform/win/WinTypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size a caller allocates for the version block: twice the block, the
// second half being room for the narrow texts that VerQueryValueA makes.
// 0 with ERROR_RESOURCE_DATA_NOT_FOUND (no resources),
// ERROR_RESOURCE_TYPE_NOT_FOUND (no version) or ERROR_BAD_FORMAT (damaged).
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);

// "\" gives the VS_FIXEDFILEINFO; "\VarFileInfo\Translation" the language and
// code page pairs; "\StringFileInfo\<lang><cp>\<name>" a text, whose length
// in characters includes the terminator. Keys compare without regard to case.
// The block must come from GetFileVersionInfo, which takes the full size that
// GetFileVersionInfoSize answered (ERROR_INSUFFICIENT_BUFFER for less).
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

// The name of a language id ("English (United States)" for 0x409), cut to
// fit the buffer with its NUL. The answer is the whole name's length, which
// is cchLang or more when it was cut; 0 for a language id it does not know.
DWORD VerLanguageNameW(DWORD wLang, LPWSTR szLang, DWORD cchLang);

// Kinds of programs. A library or a data file has none: GetBinaryTypeW
// answers FALSE with ERROR_BAD_EXE_FORMAT for it.
inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD SCS_32BIT_BINARY = 0;
inline constexpr DWORD SCS_64BIT_BINARY = 6;
// The host's programs (ELF files that name a program interpreter) are the
// system's 32-bit programs.
BOOL GetBinaryTypeW(LPCWSTR lpApplicationName, LPDWORD lpBinaryType);

namespace kv::platform {

// True when the bytes hold a well-formed version block: every node's lengths
// inside its parent, keys terminated.
bool isValidVersionBlock(const uint8_t* data, size_t size);

}  // namespace kv::platform
