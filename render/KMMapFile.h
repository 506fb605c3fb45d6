#pragma once
// The standard-input-output emulation of the rendering driver: streams over
// mapped files (KMMappedFile.h) with the open modes and the end-of-file and
// error flags of the standard library's streams.
#include "render/KMMappedFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

struct KMMapFile {
    // From the run-time's debug heap, as KMMappedFile.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* record) noexcept;

    static constexpr uint32_t kEndOfFile = 0x10;
    static constexpr uint32_t kError = 0x20;

    std::unique_ptr<KMMappedFile> file;
    int32_t position = 0;  // mirrors the mapped file's position
    uint32_t flags = 0;
};

// The open flags of a mode string: "r", "w" or "a" first, then "+", "b" or
// "t", "D", "T", "R" or "S", "c" and "n"; the first other character ends the
// mode. False for a mode that starts with none of the three.
[[nodiscard]] bool KMParseOpenMode(const char* mode, uint32_t& flags);

// A new stream on the file (an ANSI name), or null.
KMMapFile* KMMapFileOpen(const char* name, const char* mode);
// Closes the file and frees the stream: 0, or -1 when the file could not be
// left at its size.
int KMMapFileClose(KMMapFile* stream);
// Whole items moved; fewer than asked sets the end-of-file flag on a read.
size_t KMMapFileRead(void* buffer, size_t size, size_t count, KMMapFile* stream);
size_t KMMapFileWrite(const void* buffer, size_t size, size_t count, KMMapFile* stream);
int KMMapFileGetc(KMMapFile* stream);                              // 0 to 255, or -1
int KMMapFileUngetc(int character, KMMapFile* stream);             // moves back one byte; the file keeps its byte
int KMMapFileSeek(KMMapFile* stream, int32_t offset, int origin);  // 0 or -1
int32_t KMMapFileTell(KMMapFile* stream);
int KMMapFileFlush(KMMapFile* stream);  // 0: writes reach the mapping at once
int KMMapFileEof(KMMapFile* stream);
int KMMapFileError(KMMapFile* stream);
void KMMapFileClearError(KMMapFile* stream);
KMMappedFile* KMMapFileHandle(KMMapFile* stream);
int KMMapFileRemove(const char* name);
