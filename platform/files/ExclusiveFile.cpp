#include "platform/files/ExclusiveFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace kv::platform {

namespace {

constexpr int kRandomAttempts = 16;

// Name tails for this thread: a generator seeded from the system's source
// once for each process the thread is in (a forked child seeds its own), so
// that each file made does not open the source again.
uint32_t randomTail()
{
    thread_local pid_t seededIn = 0;
    thread_local std::mt19937 generator;
    if (const pid_t pid = ::getpid(); pid != seededIn) {
        std::random_device source;
        std::seed_seq seed {source(), source(), static_cast<unsigned>(pid)};
        generator.seed(seed);
        seededIn = pid;
    }
    return static_cast<uint32_t>(generator());
}

}  // namespace

ExclusiveFile::~ExclusiveFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<ExclusiveFile> createExclusiveFile(
    const std::function<std::optional<std::filesystem::path>(int attempt)>& nameFor, int attempts, unsigned mode)
{
    errno = EEXIST;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::optional<std::filesystem::path> name = nameFor(attempt);
        if (!name) return std::nullopt;
        const int fd =
            ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) return ExclusiveFile(fd, std::move(*name));
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ExclusiveFile> createExclusiveFile(const std::filesystem::path& stem, unsigned mode)
{
    return createExclusiveFile(
        [&](int) {
            char tail[16];
            std::snprintf(tail, sizeof tail, ".%08x", static_cast<unsigned>(randomTail()));
            std::filesystem::path name = stem;
            name += tail;
            return std::optional(name);
        },
        kRandomAttempts, mode);
}

bool pathExists(const std::filesystem::path& path) { return ::access(path.c_str(), F_OK) == 0; }

bool createPrivateDirectory(const std::filesystem::path& dir)
{
    std::error_code ignored;
    // The usual case, asked on every call that names a state file: it is
    // there already, and nothing below would change it.
    if (std::filesystem::is_directory(dir, ignored)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir)
        std::filesystem::create_directories(dir.parent_path(), ignored);
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // Opened without following a link, so the mode set is that of the
        // directory just made, even if a link took its place meanwhile.
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info { };
        const bool own = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
        if (own) ::fchmod(fd, 0700);
        if (fd >= 0) ::close(fd);
    }
    return std::filesystem::is_directory(dir, ignored);
}

std::string folderProblem(const std::filesystem::path& dir)
{
    struct stat info { };
    if (::stat(dir.c_str(), &info) != 0) {
        if (errno == ENOENT) return "it does not exist";
        if (errno == ENOTDIR) return "a part of its path is not a folder";
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "it is not a folder";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "no permission to write in it";
    struct statvfs disk { };
    if (::statvfs(dir.c_str(), &disk) == 0) {
        if (disk.f_bavail == 0) return "the disk is full";
        if (disk.f_files != 0 && disk.f_favail == 0) return "no more files fit on its disk";
    }
    return {};
}

}  // namespace kv::platform
