#pragma once
#include "platform/files/FileHandles.h"
#include "platform/win/WinTypes.h"

// Copying, deleting and the attributes of files named in Windows form
// (through hostPathOf); narrow names are UTF-8. Failures answer FALSE (or
// INVALID_FILE_ATTRIBUTES) with the reason in GetLastError.

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Copies a regular file with its permissions and its hidden attribute. The copy is written beside the
// new name and put in place only when whole. With bFailIfExists an existing
// new name is never replaced, not even one that appears during the copy
// (ERROR_FILE_EXISTS); without it the new name is replaced at once.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Makes one folder (its parent must exist), mode 0777 less the umask; the
// security attributes are not kept. An existing name fails with
// ERROR_ALREADY_EXISTS, a missing parent with ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// Removes a file; a directory, or a read-only file, is refused with
// ERROR_ACCESS_DENIED as Windows does.
BOOL DeleteFileA(LPCSTR lpFileName);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_READONLY for a
// file its owner cannot write, with FILE_ATTRIBUTE_HIDDEN for a hidden file
// or directory; FILE_ATTRIBUTE_NORMAL (0x80) when none of these holds.
DWORD GetFileAttributesA(LPCSTR lpFileName);
DWORD GetFileAttributesW(LPCWSTR lpFileName);

// The read-only and hidden attributes are kept; the others are accepted and
// not kept. Read-only set takes every write permission away, clear gives the
// owner's back. Hidden is kept with the file (it survives renames and the
// process), and a file system that cannot keep it answers
// ERROR_NOT_SUPPORTED.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
