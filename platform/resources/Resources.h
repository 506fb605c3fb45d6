#pragma once
// Finding and reading a module's resources. They come from the compiled
// resource file beside the module (see ResourceFile.h); a module without one
// has no resources. Resource data stays valid for the life of the process.
//
// Language search: FindResource and LoadString try US English (0x0409), then
// English neutral, then LANG_NEUTRAL, then any language. FindResourceEx tries
// the language asked for, then its primary language with SUBLANG_NEUTRAL,
// then LANG_NEUTRAL; with language 0 it searches as FindResource does.
#include "platform/win/WinTypes.h"

#include <filesystem>

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

// An integer resource ID in a pointer, as MAKEINTRESOURCE makes it.
inline LPSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(id)); }
inline LPWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

inline constexpr WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }
inline constexpr WORD PRIMARYLANGID(WORD language) { return language & 0x3FF; }
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;

// A predefined resource type, usable with the A and the W calls alike.
struct PredefinedResourceType {
    WORD id;
    operator LPCSTR() const { return MAKEINTRESOURCEA(id); }
    operator LPCWSTR() const { return MAKEINTRESOURCEW(id); }
};
inline constexpr PredefinedResourceType RT_CURSOR {1};
inline constexpr PredefinedResourceType RT_BITMAP {2};  // a .bmp file without its 14-byte file header
inline constexpr PredefinedResourceType RT_ICON {3};
inline constexpr PredefinedResourceType RT_MENU {4};    // Templates.h
inline constexpr PredefinedResourceType RT_DIALOG {5};  // Templates.h
inline constexpr PredefinedResourceType RT_STRING {6};  // blocks of 16 counted strings
inline constexpr PredefinedResourceType RT_RCDATA {10};
inline constexpr PredefinedResourceType RT_GROUP_CURSOR {12};  // a whole .cur file
inline constexpr PredefinedResourceType RT_GROUP_ICON {14};    // a whole .ico file
inline constexpr PredefinedResourceType RT_VERSION {16};       // a VS_VERSIONINFO block

inline constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr LONG ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// A name or type is an integer resource, "#<decimal>", or a name compared
// without regard to case. A damaged resource file fails with ERROR_BAD_FORMAT.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

// The string uID of the module's string table, cut to cchBufferMax - 1
// characters and terminated; the answer is the count copied, 0 when the
// string is missing or empty. LoadStringW with cchBufferMax 0 stores a
// read-only pointer to the (unterminated) string in lpBuffer and answers its
// length. LoadStringA converts to the ANSI code page.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

namespace kv::platform {

// The resource file of a loaded module or of any file path: "<path>.kvres".
std::filesystem::path resourceFileFor(const std::filesystem::path& moduleFile);

// A test hook, never a stored setting: the resources of the module file are
// looked up first in another compiled resource file, so that a resource of
// the same type and name there stands in for the module's own (strings go
// by their blocks of 16). An empty overlay path removes it. False when the
// module file does not exist or the overlay cannot be read as compiled
// resources.
bool setResourceOverlay(const std::filesystem::path& moduleFile, const std::filesystem::path& overlayFile);

}  // namespace kv::platform
