/*
 * Serves reads, writes and seeks on a file from a memory mapping of it. fileSize is the length the
 * caller sees and mappedSize the length mapped, which may be larger while writing; closing commits
 * the file, loading it once more at fileSize to trim the excess. KMMappedFileOpen and the calls
 * that use the open file take the record's semaphore, which the caller must set beforehand.
 * KMMappedFileGrow and KMMappedFileCommit take no lock themselves and run here under that of the
 * write, seek or close that calls them. A null module marks a closed record.
 */
#include "render/KMMappedFile.h"

#include "render/KMNtdll.h"
#include "render/KMRuntime.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFreshMapping = 4096;  // a truncated file's first mapping
constexpr uint32_t kGrowthSlack = 4096;   // room mapped past a write, at least
constexpr int64_t kLargestSize = 0x7FFFFFFF;

// Holds the file's semaphore for a scope.
class KMFileLock {
public:
    explicit KMFileLock(HSEMAPHORE semaphore) : m_semaphore(semaphore) { EngAcquireSemaphore(m_semaphore); }
    ~KMFileLock() { EngReleaseSemaphore(m_semaphore); }
    KMFileLock(const KMFileLock&) = delete;
    KMFileLock& operator=(const KMFileLock&) = delete;

private:
    HSEMAPHORE m_semaphore;
};

// The name, mode and semaphore stay as they are. Position -1 is what KMMappedFileTell then answers
// for the closed file.
void markClosed(KMMappedFile& file)
{
    file.position = -1;
    file.base = nullptr;
    file.fileSize = 0;
    file.mappedSize = 0;
    file.module = nullptr;
}

// Loads and maps the file for writing at the size; false with nothing loaded
// when the mapping is not that size.
bool mapForWrite(KMMappedFile& file, uint32_t size)
{
    HANDLE module = EngLoadModuleForWrite(file.name.data(), size);
    if (module == nullptr) return false;
    ULONG mapped = 0;
    void* base = EngMapModule(module, &mapped);
    // A null base counts as failure only for a size above 0, since an empty mapping has no bytes
    // to address.
    if (mapped != size || (size > 0 && base == nullptr)) {
        EngFreeModule(module);
        return false;
    }
    file.module = module;
    file.base = static_cast<uint8_t*>(base);
    file.mappedSize = mapped;
    return true;
}

// A file left with nothing in it: a load for writing keeps the length it is
// given no size for, so an empty file is cut with a truncating open.
bool cutToNothing(const KMMappedFile& file)
{
    const HANDLE handle = KMOpenW(file.name.c_str(), kKMOpenWriteOnly | kKMOpenTruncate, kKMProtectWrite);
    return handle != nullptr && KMClose(handle) == 0;
}

// Grows the mapping to `size` unless it reaches `end` already.
bool reach(KMMappedFile& file, int64_t end, int64_t size)
{
    // The test is against the mapped length, not the file's, so room left by an earlier growth is
    // used up before the file is mapped again.
    if (end <= file.mappedSize) return true;
    return size <= kLargestSize && KMMappedFileGrow(&file, static_cast<uint32_t>(size)) == 1;
}

}  // namespace

void* KMMappedFile::operator new(size_t size, const std::nothrow_t&) noexcept { return KMDebugMalloc(size); }

void KMMappedFile::operator delete(void* record) noexcept { KMDebugFree(record); }

HANDLE KMMappedFileOpen(const WCHAR* name, uint32_t flags, uint32_t, uint32_t protection, KMMappedFile* file)
{
    if (file == nullptr) return nullptr;
    markClosed(*file);
    file->mode = 0;
    if (name == nullptr || *name == 0) return nullptr;
    const uint32_t access = flags & kKMOpenAccessMask;
    if (access == kKMOpenAccessMask) return nullptr;
    bool writable = access != kKMOpenReadOnly;
    // With the create flag the write bit of the protection decides, whatever access the flags ask
    // for.
    if (flags & kKMOpenCreate) writable = (protection & kKMProtectWrite) != 0;
    // Create together with exclusive cancels the truncation; either one alone leaves it in force.
    const bool truncate = (flags & kKMOpenTruncate) && (!(flags & kKMOpenExclusive) || !(flags & kKMOpenCreate));

    KMFileLock lock(file->semaphore);
    file->name = name;
    HANDLE module = nullptr;
    if (writable && !(flags & kKMOpenCreate)) {
        // Without the create flag the file must be there already.
        HANDLE probe = EngLoadModule(file->name.data());
        if (probe == nullptr) return nullptr;
        EngFreeModule(probe);
    }
    if (writable)
        module = EngLoadModuleForWrite(file->name.data(), truncate ? kFreshMapping : 0);
    else
        module = EngLoadModule(file->name.data());
    if (module == nullptr) return nullptr;
    ULONG mapped = 0;
    file->base = static_cast<uint8_t*>(EngMapModule(module, &mapped));
    file->mappedSize = mapped;
    file->module = module;
    // A file truncated for writing is mapped at 4096 bytes but counts as 0 long, so the first
    // small writes need no growth.
    if (truncate) {
        file->position = 0;
        file->fileSize = 0;
        file->mode = writable ? KMMappedFile::kWritable : 0;
    } else if (writable) {
        file->mode = KMMappedFile::kWritable;
        file->fileSize = mapped;
        if (flags & kKMOpenAppend) {
            file->mode |= KMMappedFile::kAppend;
            file->position = static_cast<int32_t>(mapped);
        } else {
            file->position = 0;
        }
    } else {
        file->position = 0;
        file->fileSize = mapped;
    }
    return module;
}

int KMMappedFileClose(KMMappedFile* file)
{
    if (file == nullptr) return -1;
    KMFileLock lock(file->semaphore);
    // A second close finds no module and answers -1.
    if (file->module == nullptr) return -1;
    return KMMappedFileCommit(file) == 1 ? 0 : -1;
}

int32_t KMMappedFileRead(void* buffer, uint32_t count, KMMappedFile* file)
{
    if (file == nullptr || (buffer == nullptr && count > 0)) return -1;
    KMFileLock lock(file->semaphore);
    if (file->module == nullptr) return -1;
    // With a size of 10, position 8 and count 5, available is 2 and 2 bytes are copied. A seek in
    // a read-only file may leave the position past the end; available is then 0 and the read
    // answers 0, not -1.
    const int64_t available =
        file->position < static_cast<int64_t>(file->fileSize) ? int64_t(file->fileSize) - file->position : 0;
    const uint32_t copied = static_cast<uint32_t>(std::min<int64_t>(count, available));
    if (copied > 0) std::memcpy(buffer, file->base + file->position, copied);
    file->position += static_cast<int32_t>(copied);
    return static_cast<int32_t>(copied);
}

int32_t KMMappedFileWrite(const void* buffer, uint32_t count, KMMappedFile* file)
{
    if (file == nullptr || (buffer == nullptr && count > 0)) return -1;
    KMFileLock lock(file->semaphore);
    if (file->module == nullptr || !(file->mode & KMMappedFile::kWritable)) return -1;
    // Append mode ignores where a seek or read left the position.
    if (file->mode & KMMappedFile::kAppend) file->position = static_cast<int32_t>(file->fileSize);
    const int64_t end = int64_t(file->position) + count;
    // At least 4 KiB past the write, and at least half the mapping again, so
    // a file written piece by piece is mapped again a logarithmic number of
    // times rather than at every other piece.
    const int64_t grown = std::max<int64_t>(end + kGrowthSlack, int64_t(file->mappedSize) * 3 / 2);
    // With 4096 bytes mapped, 200 bytes at position 4000 end at 4200 and grow the mapping to 8296,
    // the end plus slack. With 65536 mapped, 100 bytes at 65500 grow it to 98304, half as much
    // again. The cap lets a write close to the limit succeed as long as its end fits.
    if (end > kLargestSize || !reach(*file, end, std::min(grown, kLargestSize))) return -1;
    // The address is taken from file->base only now, because reach may have mapped the file
    // somewhere else.
    if (count > 0) std::memcpy(file->base + file->position, buffer, count);
    file->position = static_cast<int32_t>(end);
    file->fileSize = std::max(file->fileSize, static_cast<uint32_t>(end));
    return static_cast<int32_t>(count);
}

int32_t KMMappedFileSeek(int32_t offset, int origin, KMMappedFile* file)
{
    if (file == nullptr) return -1;
    KMFileLock lock(file->semaphore);
    if (file->module == nullptr) return -1;
    int64_t target = offset;
    if (origin == 1)
        target += file->position;
    else if (origin == 2)
        target += file->fileSize;
    else if (origin != 0)
        return -1;
    if (target < 0 || target > kLargestSize) return -1;
    // In a writable file a seek past the end lengthens the file to exactly the target, even if
    // nothing is written there afterwards. A read-only file keeps its size and only the position
    // moves.
    if (file->mode & KMMappedFile::kWritable) {
        if (!reach(*file, target, target)) return -1;
        file->fileSize = std::max(file->fileSize, static_cast<uint32_t>(target));
    }
    file->position = static_cast<int32_t>(target);
    return file->position;
}

int32_t KMMappedFileTell(KMMappedFile* file)
{
    if (file == nullptr) return -1;
    KMFileLock lock(file->semaphore);
    return file->position;
}

int32_t KMMappedFileSize(KMMappedFile* file)
{
    if (file == nullptr) return -1;
    KMFileLock lock(file->semaphore);
    return file->module != nullptr ? static_cast<int32_t>(file->fileSize) : -1;
}

// Unloads the file and loads it again by name at the new size, so pointers into the old mapping
// are dead whatever the result. If the new size fails, the old one is mapped again; if that fails
// too, the record is marked closed and later reads, writes and seeks answer -1. The caller must
// hold the semaphore when the file is shared.
int KMMappedFileGrow(KMMappedFile* file, uint32_t newSize)
{
    if (file == nullptr || file->module == nullptr) return 0;
    const uint32_t oldSize = file->mappedSize;
    EngFreeModule(file->module);
    file->module = nullptr;
    file->base = nullptr;
    file->mappedSize = 0;
    if (mapForWrite(*file, newSize)) return 1;
    // The file stays open as it was.
    if (!mapForWrite(*file, oldSize)) markClosed(*file);
    return 0;
}

int KMMappedFileCommit(KMMappedFile* file)
{
    if (file == nullptr) return 0;
    // The mapping is released before the file is loaded at its final length: 4200 bytes written
    // into a mapping of 8296 are loaded again at 4200. A file whose two sizes agree needs no
    // second load.
    if (file->module != nullptr) EngFreeModule(file->module);
    bool sized = true;
    if ((file->mode & KMMappedFile::kWritable) && file->fileSize != file->mappedSize) {
        if (file->fileSize == 0) {
            sized = cutToNothing(*file);
        } else {
            HANDLE module = EngLoadModuleForWrite(file->name.data(), file->fileSize);
            sized = module != nullptr;
            if (sized) EngFreeModule(module);
        }
    }
    // This comes last because the trimming above still needs fileSize and mappedSize. The record
    // ends up closed even when the trimming failed.
    markClosed(*file);
    return sized ? 1 : 0;
}
