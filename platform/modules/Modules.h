#pragma once
// Loading modules by name. A module name ("KVSVC", "KVSVC.DLL", "kvuiplg.dll")
// maps to a shared library "lib<Name>.so" or "<Name>.so" (the extension
// ".dll" dropped, the case ignored) that lies directly in the driver directory
// or, after it, in the program's own directory. A full path is accepted only
// when it names a file directly in one of those two directories; any other
// name with a separator, or with "..", is refused with ERROR_INVALID_NAME.
// Module handles are numbers issued by the module table, never addresses.
//
// A loaded module that exports
//     extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID)
// gets DLL_PROCESS_ATTACH when it is first loaded (FALSE fails the load with
// ERROR_DLL_INIT_FAILED) and DLL_PROCESS_DETACH before it is unloaded.
#include "platform/win/WinTypes.h"

#include <filesystem>

// An entry found by name. Its type takes no arguments and answers nothing so
// that the cast to the entry's real C signature passes -Wcast-function-type.
using FARPROC = void (*)();

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;  // resources only, no code run
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr LONG ERROR_DLL_INIT_FAILED = 1114;

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// hFile must be null; flags other than LOAD_LIBRARY_AS_DATAFILE are ignored.
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL FreeLibrary(HMODULE hLibModule);

// Only entries of the module itself are found, by name (no ordinals). A
// decorated name ("_Name@8": underscore, name, "@", argument bytes) finds
// the entry the module exports undecorated ("Name"), since an ELF name
// cannot carry "@".
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// The handle of a module already loaded under that name (no reference is
// added); null gives the program's own module.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// The module's file path (null: the program's). A buffer that is too small
// gets the truncated path, terminated, and the answer nSize with
// ERROR_INSUFFICIENT_BUFFER; otherwise the answer is the length copied.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

namespace kv::platform {

// The handle of the module containing the address (a module's own handle, for
// code that would store it from DllMain); a library linked at build time is
// registered on first ask and stays for the life of the process. Null when the
// address lies in no module.
HMODULE moduleFromAddress(const void* address);

// The file of a loaded module, empty for a handle that is not one.
std::filesystem::path moduleFilePath(HMODULE module);

// Libraries loaded from now on stay mapped after their last FreeLibrary
// (their handles still go). For a process that must never see a library's
// code or data unmapped: a fuzzer keeps counters inside every instrumented
// library it has run.
void keepLibrariesMapped(bool keep);

}  // namespace kv::platform
