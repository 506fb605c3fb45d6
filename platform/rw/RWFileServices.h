#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The file calls under RWFile and the engine's other file users: opening,
// cutting, measuring, reading at an offset and removing. The default is the
// C library's. A module that must reach files its own way (a driver on
// native file calls) installs its calls while it runs and puts the default
// back when it stops; the calls are process-wide and are swapped only while
// no file is open through them.
struct RWFileServices {
    // An open stream as fopen opens it ("rb", "wb", "rb+", "wb+"), or null
    // with errno ENOENT when the file is missing; "wbx" creates a new file,
    // readable by its owner only, and fails when the name is taken; "rbx"
    // reads a file that the name itself gives, not one a link points to.
    FILE* (*open)(const char* name, const char* mode);
    // 0, or -1 when the file could not be removed.
    int (*remove)(const char* name);
    // Cuts or extends a file whose stream was flushed; false on failure.
    bool (*truncate)(FILE* file, uint64_t length);
    // The length of a file whose stream was flushed; false on failure.
    bool (*size)(FILE* file, uint64_t& length);
    // Reads exactly n bytes at offset from a flushed file without moving
    // its stream; false when fewer could be read.
    bool (*readAt)(FILE* file, char* data, size_t n, uint64_t offset);
    // Writes all n bytes at the stream's position and pushes them out of the
    // stream, so that they are in the file even if the process dies right
    // after; false when not all of them got there.
    bool (*writeThrough)(FILE* file, const char* data, size_t n);
    // Pushes the stream's bytes out and has the system keep the file on its
    // disk; false on failure.
    bool (*sync)(FILE* file);
};

// The calls in use.
const RWFileServices& RWCurrentFileServices();
// Installs `services` (every member set), or the default for null.
void RWInstallFileServices(const RWFileServices* services);
// The C library's calls.
const RWFileServices& RWDefaultFileServices();
