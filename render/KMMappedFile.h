#pragma once
// Files read and written as memory through the graphics engine's module
// services (EngLoadModule, EngLoadModuleForWrite, EngMapModule,
// EngFreeModule). A writable file is mapped larger than it is and the
// mapping grows as writes pass its end (to 4 KiB past the write, or by half,
// whichever is larger); closing cuts the file to its logical size. Every operation holds the file's engine semaphore, which the
// opener makes and deletes.
#include "platform/gdi/Winddi.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

struct KMMappedFile {
    // Records come from the run-time's debug heap (KMRuntime.h) in the
    // driver and in any program alike, so its leak report covers them.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* record) noexcept;

    static constexpr uint16_t kWritable = 0x2;
    static constexpr uint16_t kAppend = 0x4;  // always with kWritable

    uint16_t mode = 0;
    int32_t position = -1;  // -1 while closed
    uint8_t* base = nullptr;
    uint32_t fileSize = 0;    // the logical end of the file
    uint32_t mappedSize = 0;  // the size of the current mapping
    HSEMAPHORE semaphore = nullptr;
    HANDLE module = nullptr;
    std::u16string name;
};

// Opens the file with the open flags of KMNtdll.h (share mode not used: the
// engine's module services decide sharing): the module handle, or null with
// the file left closed. A file opened for writing without the create flag
// must exist.
HANDLE KMMappedFileOpen(const WCHAR* name, uint32_t flags, uint32_t share, uint32_t protection, KMMappedFile* file);
// Commits the file: 0, or -1 when the file could not be left at its size.
int KMMappedFileClose(KMMappedFile* file);
// The bytes copied from the position on, up to the file's end.
int32_t KMMappedFileRead(void* buffer, uint32_t count, KMMappedFile* file);
// The bytes written at the position (at the end for an append file), or -1
// when the file is read-only or the mapping cannot grow.
int32_t KMMappedFileWrite(const void* buffer, uint32_t count, KMMappedFile* file);
// Origin 0, 1 or 2: the new position, or -1. Past the end of a writable
// file the file grows to the position; a read-only file keeps its size.
int32_t KMMappedFileSeek(int32_t offset, int origin, KMMappedFile* file);
int32_t KMMappedFileTell(KMMappedFile* file);
int32_t KMMappedFileSize(KMMappedFile* file);
// With the semaphore held: maps the file again at the new size, keeping
// position and file size; 1, or 0 with the file mapped again at its old size.
int KMMappedFileGrow(KMMappedFile* file, uint32_t newSize);
// With the semaphore held: frees the mapping and leaves a writable file
// exactly its file size long; the file is closed after it. 1, or 0 when the
// size could not be set.
int KMMappedFileCommit(KMMappedFile* file);
