/*
 * Gives mapped files the calling style of standard C streams. KMMapFileOpen turns the mode string
 * into open flags, then creates the semaphore and the mapped file that the stream holds until
 * KMMapFileClose. Reads, writes and seeks pass through to the KMMappedFile functions, and their
 * failures stay as bits in the stream's flags, which decide whether later calls go through. The
 * stream's own position and flags are changed without a lock.
 */
#include "render/KMMapFile.h"

#include "render/KMNtdll.h"
#include "render/KMRuntime.h"

#include <new>
#include <string>

bool KMParseOpenMode(const char* mode, uint32_t& flags)
{
    flags = 0;
    if (mode == nullptr) return false;
    switch (*mode) {
    case 'r':
        flags = kKMOpenReadOnly;
        break;
    case 'w':
        flags = kKMOpenWriteOnly | kKMOpenCreate | kKMOpenTruncate;
        break;
    case 'a':
        flags = kKMOpenWriteOnly | kKMOpenCreate | kKMOpenAppend;
        break;
    default:
        return false;
    }
    // Each group of letters counts once: a repeated or conflicting one reaches the last branch and
    // ends the parse, still with success. So "rbt" opens as binary, and "w+b" becomes read-write
    // with create and truncate kept.
    bool plus = false, temporary = false, shortLived = false, accessHint = false;
    for (const char* c = mode + 1; *c != '\0'; ++c) {
        if (*c == '+' && !plus) {
            plus = true;
            flags = (flags & ~kKMOpenAccessMask) | kKMOpenReadWrite;
        } else if ((*c == 'b' || *c == 't') && !(flags & (kKMOpenBinary | kKMOpenText))) {
            flags |= *c == 'b' ? kKMOpenBinary : kKMOpenText;
        } else if (*c == 'D' && !temporary) {
            temporary = true;
            flags |= kKMOpenTemporary;
        } else if (*c == 'T' && !shortLived) {
            shortLived = true;
            flags |= kKMOpenShortLived;
        } else if ((*c == 'R' || *c == 'S') && !accessHint) {
            accessHint = true;
            flags |= *c == 'R' ? kKMOpenRandom : kKMOpenSequential;
        } else if (*c != 'c' && *c != 'n') {
            break;
        }
    }
    return true;
}

// Being noexcept, a null returned here makes the new expression yield null without running the
// constructor, which KMMapFileOpen tests for.
void* KMMapFile::operator new(size_t size, const std::nothrow_t&) noexcept { return KMDebugMalloc(size); }

void KMMapFile::operator delete(void* record) noexcept { KMDebugFree(record); }

KMMapFile* KMMapFileOpen(const char* name, const char* mode)
{
    uint32_t flags = 0;
    if (name == nullptr || !KMParseOpenMode(mode, flags)) return nullptr;
    const std::u16string wide = KMWideName(name);
    auto stream = std::unique_ptr<KMMapFile>(new (std::nothrow) KMMapFile);
    auto file = std::unique_ptr<KMMappedFile>(new (std::nothrow) KMMappedFile);
    if (wide.empty() || !stream || !file) return nullptr;
    // KMMappedFileOpen locks this semaphore, so it has to exist before that call.
    file->semaphore = EngCreateSemaphore();
    if (file->semaphore == nullptr ||
        KMMappedFileOpen(wide.c_str(), flags, kKMShareDenyNone, kKMProtectWrite, file.get()) == nullptr) {
        KMTrace("--KMMapFileOpen: pHandle = NULL\n");
        if (file->semaphore != nullptr) EngDeleteSemaphore(file->semaphore);
        return nullptr;
    }
    KMTrace("--KMMapFileOpen: %s\n", name);
    stream->position = file->position;
    stream->file = std::move(file);
    return stream.release();
}

int KMMapFileClose(KMMapFile* stream)
{
    if (stream == nullptr) return -1;
    const int closed = KMMappedFileClose(stream->file.get());
    if (closed != 0) stream->flags |= KMMapFile::kEndOfFile | KMMapFile::kError;
    // KMMappedFileClose holds the semaphore while it commits, so it can go only afterwards, and
    // before the record that stores it is freed.
    EngDeleteSemaphore(stream->file->semaphore);
    delete stream;
    return closed;
}

size_t KMMapFileRead(void* buffer, size_t size, size_t count, KMMapFile* stream)
{
    if (stream == nullptr || size == 0 || count == 0) return 0;
    // The division keeps size * count within 32 bits; a larger request counts as an error.
    const int32_t read = (stream->flags & KMMapFile::kError) || count > UINT32_MAX / size
        ? -1
        : KMMappedFileRead(buffer, static_cast<uint32_t>(size * count), stream->file.get());
    if (read < 0) {
        stream->flags |= KMMapFile::kError;
        return 0;
    }
    stream->position += read;
    // A cut item still moves the position: with size 4, count 3 and 10 bytes left, read is 10, two
    // items are returned and the end-of-file flag is set.
    const size_t items = static_cast<size_t>(read) / size;
    if (items < count) stream->flags |= KMMapFile::kEndOfFile;
    return items;
}

size_t KMMapFileWrite(const void* buffer, size_t size, size_t count, KMMapFile* stream)
{
    if (stream == nullptr || size == 0 || count == 0) return 0;
    // A write is refused while the end-of-file flag is set, so after a read that ran short a seek
    // or KMMapFileClearError has to come first.
    const int32_t written = (stream->flags & KMMapFile::kEndOfFile) || count > UINT32_MAX / size
        ? -1
        : KMMappedFileWrite(buffer, static_cast<uint32_t>(size * count), stream->file.get());
    if (written < 0) {
        stream->flags |= KMMapFile::kEndOfFile | KMMapFile::kError;
        return 0;
    }
    // In append mode the write first moves to the end of the file, so adding the count to the old
    // position could give a wrong place.
    stream->position = KMMappedFileTell(stream->file.get());
    stream->flags &= ~KMMapFile::kEndOfFile;
    return static_cast<size_t>(written) / size;
}

int KMMapFileGetc(KMMapFile* stream)
{
    unsigned char byte = 0;
    return KMMapFileRead(&byte, 1, 1, stream) == 1 ? byte : -1;
}

int KMMapFileUngetc(int character, KMMapFile* stream)
{
    if (stream == nullptr || stream->position <= 0) return -1;
    if (KMMappedFileSeek(stream->position - 1, 0, stream->file.get()) < 0) return -1;
    --stream->position;
    return character;
}

int KMMapFileSeek(KMMapFile* stream, int32_t offset, int origin)
{
    if (stream == nullptr) return -1;
    // The target is made absolute in 64 bits so the sum cannot wrap: position 100, offset -30 and
    // origin 1 seek to 70. A target outside 0 to INT32_MAX sets the error flag, which blocks
    // further reads and seeks until it is cleared.
    int64_t target = offset;
    if (origin == 1)
        target += stream->position;
    else if (origin == 2)
        target += KMMappedFileSize(stream->file.get());
    const int32_t reached = (stream->flags & KMMapFile::kError) || target < 0 || target > INT32_MAX
        ? -1
        : KMMappedFileSeek(static_cast<int32_t>(target), 0, stream->file.get());
    if (reached < 0) {
        stream->flags |= KMMapFile::kError;
        return -1;
    }
    stream->position = reached;
    stream->flags &= ~KMMapFile::kEndOfFile;
    return 0;
}

int32_t KMMapFileTell(KMMapFile* stream) { return stream != nullptr ? KMMappedFileTell(stream->file.get()) : -1; }

int KMMapFileFlush(KMMapFile*) { return 0; }

int KMMapFileEof(KMMapFile* stream) { return stream != nullptr && (stream->flags & KMMapFile::kEndOfFile) ? 1 : 0; }

int KMMapFileError(KMMapFile* stream) { return stream != nullptr && (stream->flags & KMMapFile::kError) ? 1 : 0; }

void KMMapFileClearError(KMMapFile* stream)
{
    if (stream != nullptr) stream->flags &= ~(KMMapFile::kEndOfFile | KMMapFile::kError);
}

// The stream keeps ownership; the pointer is dead after KMMapFileClose.
KMMappedFile* KMMapFileHandle(KMMapFile* stream) { return stream != nullptr ? stream->file.get() : nullptr; }

int KMMapFileRemove(const char* name) { return KMFileDelete(name); }
