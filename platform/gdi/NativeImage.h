/*
 * Declares what a caller needs to use the image: status codes, flag values, the records passed by
 * pointer and a function pointer type for each entry. A caller describes a file name with a
 * counted string, points an OBJECT_ATTRIBUTES at it, and gets back a handle that the later calls
 * take until it is closed. The file calls other than close report twice, by return value and in an
 * IO_STATUS_BLOCK. The constants and the PFN types are shared with the implementation, so both
 * sides have to be built from the same values.
 */
#pragma once
// The native system library that the simulated graphics engine offers as a
// built-in image: EngLoadImage finds it as "ntdll.dll" (in any case) and
// EngFindImageProcAddress its functions by name. Its file calls run on POSIX
// files; file names go through the platform's path mapping, with a leading
// "\??\" taken off. Handles are numbers the image issues. The records below
// are the ones its functions take, with pointer-sized address fields.
#include "platform/win/WinTypes.h"

#include <cstdint>

using NTSTATUS = LONG;
using ACCESS_MASK = ULONG;
using BOOLEAN = uint8_t;

// Tests the sign. Codes from 0x80000000 up are negative as NTSTATUS, so a warning such as
// STATUS_BUFFER_OVERFLOW counts as no success here, just like an error.
inline constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// Returned by the string conversion when the caller's buffer is too small; nothing has been
// written then.
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = static_cast<NTSTATUS>(0x80000005);
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
inline constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
// Given by a read that found no byte at all. A read that got some bytes before the end returns
// STATUS_SUCCESS and the count.
inline constexpr NTSTATUS STATUS_END_OF_FILE = static_cast<NTSTATUS>(0xC0000011);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
inline constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);
inline constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = static_cast<NTSTATUS>(0xC0000185);

// Access rights.
inline constexpr ACCESS_MASK FILE_READ_DATA = 0x1;
inline constexpr ACCESS_MASK FILE_WRITE_DATA = 0x2;
inline constexpr ACCESS_MASK FILE_APPEND_DATA = 0x4;  // alone: every write goes to the end
// Opens no data access by itself. Removal of a file is asked for with FILE_DELETE_ON_CLOSE.
inline constexpr ACCESS_MASK DELETE = 0x10000;
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x100000;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000;

// File attributes, share access, dispositions and create options.
inline constexpr ULONG FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr ULONG FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr ULONG FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr ULONG FILE_SHARE_READ = 0x1;
inline constexpr ULONG FILE_SHARE_WRITE = 0x2;
// The share bits for read, write and delete together; NativeCreateFile refuses a bit outside this
// mask.
inline constexpr ULONG FILE_SHARE_VALID_FLAGS = 0x7;
// The six dispositions are numbers, not flags, and run without a gap from 0 to 5. NativeCreateFile
// checks the range against FILE_OVERWRITE_IF, so that one must stay the highest.
inline constexpr ULONG FILE_SUPERSEDE = 0;
inline constexpr ULONG FILE_OPEN = 1;
inline constexpr ULONG FILE_CREATE = 2;
inline constexpr ULONG FILE_OPEN_IF = 3;
inline constexpr ULONG FILE_OVERWRITE = 4;
inline constexpr ULONG FILE_OVERWRITE_IF = 5;
// Of the create options, NativeCreateFile acts on FILE_NON_DIRECTORY_FILE and
// FILE_DELETE_ON_CLOSE; the others are accepted and change nothing about the open.
inline constexpr ULONG FILE_SEQUENTIAL_ONLY = 0x4;
inline constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
inline constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x40;
inline constexpr ULONG FILE_RANDOM_ACCESS = 0x800;
inline constexpr ULONG FILE_DELETE_ON_CLOSE = 0x1000;
inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;

// Information classes of the query and set calls.
inline constexpr ULONG FileStandardInformation = 5;
inline constexpr ULONG FilePositionInformation = 14;
inline constexpr ULONG FileEndOfFileInformation = 20;

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};

// Counted strings: lengths in bytes, without a terminator.
struct UNICODE_STRING {
    USHORT Length;
    // The capacity of Buffer in bytes. It includes room for a terminator where there is one, so it
    // may exceed Length by one character.
    USHORT MaximumLength;
    // Says nothing about ownership: it may point at the caller's text or at memory from the
    // allocating conversion, and only the latter goes to RtlFreeUnicodeString.
    WCHAR* Buffer;
};
struct ANSI_STRING {
    USHORT Length;
    USHORT MaximumLength;
    char* Buffer;
};

struct OBJECT_ATTRIBUTES {
    ULONG Length;  // sizeof(OBJECT_ATTRIBUTES)
    // NativeCreateFile does not consult this, so ObjectName has to carry the full name.
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

struct IO_STATUS_BLOCK {
    NTSTATUS Status;
    uintptr_t Information;  // bytes moved
};

struct FILE_POSITION_INFORMATION {
    LARGE_INTEGER CurrentByteOffset;
};
struct FILE_END_OF_FILE_INFORMATION {
    LARGE_INTEGER EndOfFile;
};
// Filled by a query from the file's current state; the sizes are in bytes.
struct FILE_STANDARD_INFORMATION {
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};

// The image's functions as a caller binds them.
using PFN_ZwCreateFile = NTSTATUS (*)(HANDLE* FileHandle, ACCESS_MASK DesiredAccess,
    OBJECT_ATTRIBUTES* ObjectAttributes, IO_STATUS_BLOCK* IoStatusBlock, LARGE_INTEGER* AllocationSize,
    ULONG FileAttributes, ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, void* EaBuffer,
    ULONG EaLength);
using PFN_ZwClose = NTSTATUS (*)(HANDLE Handle);
using PFN_ZwReadFile = NTSTATUS (*)(HANDLE FileHandle, HANDLE Event, void* ApcRoutine, void* ApcContext,
    IO_STATUS_BLOCK* IoStatusBlock, void* Buffer, ULONG Length, LARGE_INTEGER* ByteOffset, ULONG* Key);
using PFN_ZwWriteFile = NTSTATUS (*)(HANDLE FileHandle, HANDLE Event, void* ApcRoutine, void* ApcContext,
    IO_STATUS_BLOCK* IoStatusBlock, const void* Buffer, ULONG Length, LARGE_INTEGER* ByteOffset, ULONG* Key);
using PFN_ZwQueryInformationFile = NTSTATUS (*)(
    HANDLE FileHandle, IO_STATUS_BLOCK* IoStatusBlock, void* FileInformation, ULONG Length, ULONG InformationClass);
using PFN_ZwSetInformationFile = NTSTATUS (*)(
    HANDLE FileHandle, IO_STATUS_BLOCK* IoStatusBlock, void* FileInformation, ULONG Length, ULONG InformationClass);
using PFN_RtlAnsiStringToUnicodeString = NTSTATUS (*)(
    UNICODE_STRING* DestinationString, const ANSI_STRING* SourceString, BOOLEAN AllocateDestinationString);
using PFN_RtlFreeUnicodeString = void (*)(UNICODE_STRING* UnicodeString);
using PFN_RtlInitAnsiString = void (*)(ANSI_STRING* DestinationString, const char* SourceString);
using PFN_RtlInitUnicodeString = void (*)(UNICODE_STRING* DestinationString, const WCHAR* SourceString);
using PFN_RtlConvertLongToLargeInteger = LARGE_INTEGER (*)(LONG SignedInteger);
using PFN_RtlLargeIntegerAdd = LARGE_INTEGER (*)(LARGE_INTEGER Addend1, LARGE_INTEGER Addend2);
using PFN_RtlLargeIntegerSubtract = LARGE_INTEGER (*)(LARGE_INTEGER Minuend, LARGE_INTEGER Subtrahend);
