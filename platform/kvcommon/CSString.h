#pragma once
#include <cstddef>
#include <cstdint>

// The library's own character type: 8-bit text in the system's ANSI code page.
using CSiChar = char;

// String helpers with the standard library's meaning. The CSi forms work on
// CSiChar text; CSiStrcmpi compares ignoring ASCII letter case (0 = equal).
char* CSStrcpy(char* destination, const char* source);
size_t CSStrlen(const char* text);
CSiChar* CSiStrcpy(CSiChar* destination, const CSiChar* source);
// Copies at most count - 1 characters and always terminates (count > 0).
CSiChar* CSiStrncpy(CSiChar* destination, const CSiChar* source, size_t count);
size_t CSiStrlen(const CSiChar* text);
int CSiStrcmp(const CSiChar* a, const CSiChar* b);
int CSiStrcmpi(const CSiChar* a, const CSiChar* b);

// Conversions between char and CSiChar text; destination holds count characters
// including the terminator. Answer the number of characters copied.
size_t CSChar2iChar(CSiChar* destination, const char* source, size_t count);
size_t CSiChar2Char(char* destination, const CSiChar* source, size_t count);

// Note the argument order of CSCopyMemory: source first.
void CSCopyMemory(const void* source, void* destination, size_t count);
void CSZeroMemory(void* address, size_t count);
void CSSetMemory(void* address, size_t count, uint8_t value);
int CSCompareMemory(const void* a, const void* b, size_t count);  // 0 when equal

// The host gives no way to probe an address: these reject null pointers
// only, and callers still size their buffers.
bool CSIsValidReadPtr(const void* address, size_t count);
bool CSIsValidWritePtr(void* address, size_t count);
