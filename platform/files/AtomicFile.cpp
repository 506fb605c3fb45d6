#include "platform/files/AtomicFile.h"

#include "platform/files/ExclusiveFile.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp.";

// The writer's process ID in a name "<file>.tmp.<pid>.<8 hex digits>", or 0
// for a name of another shape.
pid_t temporaryWriter(std::string_view name)
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos || rest.size() - dot - 1 != 8) return 0;
    for (char c : rest.substr(dot + 1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
    return ec == std::errc() && end == rest.data() + dot && pid > 0 ? pid : 0;
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, bool wait)
    : m_fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    while (m_fd >= 0 && ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, size_t maxBytes, bool* missing)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (missing) *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return std::nullopt;
    struct stat info { };
    std::string content;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= maxBytes;
    if (whole) {
        content.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < content.size()) {
            ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        whole = done == content.size();
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return content;
}

bool replaceFile(const std::filesystem::path& file, std::string_view content)
{
    struct stat existing { };
    // The mode of the file replaced, never that of what a link names.
    const bool kept = ::lstat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    mode_t mode = kept ? (existing.st_mode & 07777) : 0600;
    std::filesystem::path stem = file;
    stem += std::string(kTemporaryMark) + std::to_string(::getpid());
    std::optional<ExclusiveFile> temp = createExclusiveFile(stem);
    if (!temp) return false;
    bool written = ::fchmod(temp->fd(), mode) == 0;
    for (size_t done = 0; written && done < content.size();) {
        ssize_t n = ::write(temp->fd(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    written = ::close(temp->release()) == 0 && written;
    if (written && ::rename(temp->path().c_str(), file.c_str()) == 0) return true;
    ::unlink(temp->path().c_str());
    return false;
}

void sweepStaleTemporaries(const std::filesystem::path& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = temporaryWriter(entry->d_name);
        if (writer != 0 && processGone(writer)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace kv::platform
