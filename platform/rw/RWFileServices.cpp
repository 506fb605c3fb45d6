#include "platform/rw/RWFileServices.h"

#include <atomic>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "wb" truncates even an empty file, and a file system may then write the
// file out as it closes (ext4 does, for files truncated to nothing) where it
// would otherwise keep it in memory; a spool file made empty for a job would
// reach the disk only to be deleted. So an empty regular file is opened for
// update instead, which leaves it the same.
FILE* openToWrite(const char* name)
{
    const int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
            if (FILE* file = ::fdopen(fd, "rb+")) return file;
        ::close(fd);
    }
    return std::fopen(name, "wb");
}

// A file only this user can read, made under exactly this name or not at
// all: never what another process put there, nor through a link.
FILE* createExclusively(const char* name)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (FILE* file = ::fdopen(fd, "wb")) return file;
    ::close(fd);
    return nullptr;
}

// The file under this very name, never one a link points to.
FILE* readUnlinked(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (FILE* file = ::fdopen(fd, "rb")) return file;
    ::close(fd);
    return nullptr;
}

FILE* openDefault(const char* name, const char* mode)
{
    if (std::strcmp(mode, "wb") == 0) return openToWrite(name);
    if (std::strcmp(mode, "wbx") == 0) return createExclusively(name);
    if (std::strcmp(mode, "rbx") == 0) return readUnlinked(name);
    return std::fopen(name, mode);
}

int removeDefault(const char* name) { return std::remove(name) == 0 ? 0 : -1; }

bool truncateDefault(FILE* file, uint64_t length)
{
    const int fd = fileno(file);
    return fd >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool sizeDefault(FILE* file, uint64_t& length)
{
    struct stat info { };
    const int fd = fileno(file);
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    length = static_cast<uint64_t>(info.st_size);
    return true;
}

bool readAtDefault(FILE* file, char* data, size_t n, uint64_t offset)
{
    const int fd = fileno(file);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool writeThroughDefault(FILE* file, const char* data, size_t n)
{
    return std::fwrite(data, 1, n, file) == n && std::fflush(file) == 0;
}

bool syncDefault(FILE* file)
{
    if (std::fflush(file) != 0) return false;
    const int fd = fileno(file);
    return fd >= 0 && ::fsync(fd) == 0;
}

constexpr RWFileServices kDefault {
    openDefault, removeDefault, truncateDefault, sizeDefault, readAtDefault, writeThroughDefault, syncDefault};

std::atomic<const RWFileServices*> gServices {&kDefault};

}  // namespace

const RWFileServices& RWCurrentFileServices() { return *gServices.load(std::memory_order_acquire); }

void RWInstallFileServices(const RWFileServices* services)
{
    gServices.store(services != nullptr ? services : &kDefault, std::memory_order_release);
}

const RWFileServices& RWDefaultFileServices() { return kDefault; }
