#pragma once
// Native file calls of the rendering driver. The graphics engine exports no
// file services, so the driver binds the system's native file functions by
// name from the image "ntdll.dll" when its run-time starts (KMLoadNtdll, an
// initialiser of the run-time, which registers KMUnloadNtdll for the stop).
// Every call answers its failure (0 for the opens, -1 for the others) while
// the binding is not complete.
#include "platform/gdi/NativeImage.h"

#include <cstdint>
#include <string>

// Open flags, the values of the standard library's low-level open.
inline constexpr uint32_t kKMOpenReadOnly = 0x0;
inline constexpr uint32_t kKMOpenWriteOnly = 0x1;
inline constexpr uint32_t kKMOpenReadWrite = 0x2;
inline constexpr uint32_t kKMOpenAccessMask = 0x3;
inline constexpr uint32_t kKMOpenAppend = 0x8;
inline constexpr uint32_t kKMOpenRandom = 0x10;
inline constexpr uint32_t kKMOpenSequential = 0x20;
inline constexpr uint32_t kKMOpenTemporary = 0x40;  // deleted when closed
inline constexpr uint32_t kKMOpenCreate = 0x100;
inline constexpr uint32_t kKMOpenTruncate = 0x200;
inline constexpr uint32_t kKMOpenExclusive = 0x400;
inline constexpr uint32_t kKMOpenShortLived = 0x1000;
inline constexpr uint32_t kKMOpenText = 0x4000;
inline constexpr uint32_t kKMOpenBinary = 0x8000;

// Share modes.
inline constexpr uint32_t kKMShareDenyReadWrite = 0x10;
inline constexpr uint32_t kKMShareDenyWrite = 0x20;
inline constexpr uint32_t kKMShareDenyRead = 0x30;
inline constexpr uint32_t kKMShareDenyNone = 0x40;

// Protection of a created file.
inline constexpr uint32_t kKMProtectWrite = 0x80;
inline constexpr uint32_t kKMProtectRead = 0x100;

// The process-wide binding: the image and its 13 functions, all set or all
// null.
struct KMNtdll {
    HANDLE image = nullptr;
    PFN_ZwCreateFile zwCreateFile = nullptr;
    PFN_ZwClose zwClose = nullptr;
    PFN_ZwReadFile zwReadFile = nullptr;
    PFN_ZwWriteFile zwWriteFile = nullptr;
    PFN_ZwQueryInformationFile zwQueryInformationFile = nullptr;
    PFN_ZwSetInformationFile zwSetInformationFile = nullptr;
    PFN_RtlAnsiStringToUnicodeString rtlAnsiStringToUnicodeString = nullptr;
    PFN_RtlFreeUnicodeString rtlFreeUnicodeString = nullptr;
    PFN_RtlInitAnsiString rtlInitAnsiString = nullptr;
    PFN_RtlInitUnicodeString rtlInitUnicodeString = nullptr;
    PFN_RtlConvertLongToLargeInteger rtlConvertLongToLargeInteger = nullptr;
    PFN_RtlLargeIntegerAdd rtlLargeIntegerAdd = nullptr;
    PFN_RtlLargeIntegerSubtract rtlLargeIntegerSubtract = nullptr;
};

// Loads "ntdll.dll" with EngLoadImage and looks up its 13 functions; when any
// is missing, unloads it again. Answers KMNtdllLoaded.
int KMLoadNtdll();
// Unloads the image; the handle and every function become null.
void KMUnloadNtdll();
// 1 while the image is bound.
int KMNtdllLoaded();
// KMLoadNtdll and KMUnloadNtdll registered for the run-time's stop: the
// run-time's initialiser.
void KMStartNtdll();

// Opens with ZwCreateFile: the handle, or 0. A share mode other than the
// four, or access value 3, fails. Created files are the user's alone
// (0600, or 0400 when the protection lacks kKMProtectWrite); the append flag
// opens for appending only, so every write goes to the end. A failed open
// leaves errno ENOENT for a missing file, EIO otherwise.
HANDLE KMOpenNative(const UNICODE_STRING* name, uint32_t flags, uint32_t share, uint32_t protection);
HANDLE KMOpenW(const WCHAR* name, uint32_t flags, uint32_t protection);  // share kKMShareDenyNone
HANDLE KMSOpenW(const WCHAR* name, uint32_t flags, uint32_t share, uint32_t protection);
// ANSI names, converted with EngMultiByteToUnicodeN.
HANDLE KMOpen(const char* name, uint32_t flags, uint32_t protection);
HANDLE KMSOpen(const char* name, uint32_t flags, uint32_t share, uint32_t protection);
int KMClose(HANDLE handle);  // 0 or -1
// The bytes moved, or -1; a read at the end of the file answers 0.
int32_t KMRead(HANDLE handle, void* buffer, uint32_t count);
int32_t KMWrite(HANDLE handle, const void* buffer, uint32_t count);
// Origin 0 from the start, 1 from the position, 2 from the end: the new
// position, or -1 (also for a position of 0x7FFFFFFF and beyond).
int32_t KMSeek(HANDLE handle, int32_t offset, int origin);
int32_t KMTell(HANDLE handle);
int32_t KMFileLength(HANDLE handle);
// Cuts or extends the file to `length` bytes (end-of-file class 20, 8
// bytes); the position stays. 0, or -1 for a negative length or a failing
// call.
int KMSetFileLength(HANDLE handle, int32_t length);
// An ANSI name in wide characters (EngMultiByteToUnicodeN, the system's ANSI
// code page); empty for an empty name or one of 32K characters and more.
std::u16string KMWideName(const char* name);

// Deletes a file: 0 or -1.
int KMDeleteNative(const UNICODE_STRING* name);
int KMDeleteW(const WCHAR* name);
int KMFileDelete(const char* name);
