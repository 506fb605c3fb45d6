#include "platform/files/JobFolder.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/SignalRemoval.h"
#include "platform/host/ProcessMailbox.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kv::platform {

namespace {

constexpr std::string_view kFolderPrefix = "kvspool.";
constexpr int kFolderAttempts = 16;

// The folder opened without following a link, or -1.
int openFolder(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool lockFolder(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The process number of a job folder's name, or 0 for another name.
pid_t ownerOf(std::string_view name)
{
    return name.starts_with(kFolderPrefix) ? processOfNameTail(name.substr(kFolderPrefix.size())) : 0;
}

}  // namespace

JobFolder::JobFolder(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) { }

std::unique_ptr<JobFolder> JobFolder::create(const std::filesystem::path& parent)
{
    std::random_device random;
    // A signal between the making of the folder and its guard would leave it.
    const GuardedSignalsBlocked blocked;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%.*s%ld.%08x", static_cast<int>(kFolderPrefix.size()), kFolderPrefix.data(),
            static_cast<long>(::getpid()), static_cast<unsigned>(random()));
        const std::filesystem::path path = parent / name;
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        const int fd = openFolder(path);
        struct stat info { };
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0 &&
            lockFolder(fd)) {
            auto folder = std::unique_ptr<JobFolder>(new JobFolder(fd, path));
            folder->m_guard = guardOnSignal(path, SignalRemoval::eFolder);
            return folder;
        }
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return nullptr;
    }
    return nullptr;
}

JobFolder::~JobFolder()
{
    releaseSignalGuard(m_guard);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    ::close(m_fd);
}

int sweepStaleJobFolders(const std::filesystem::path& parent)
{
    // A directory's link count is 2 plus its subdirectories on the file
    // systems that count them (those that do not answer 1): a count of 2
    // says there is no job folder to look at, without reading the entries
    // (most often the spool folder, which holds the jobs' files only).
    struct stat info { };
    if (::stat(parent.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode) && info.st_nlink == 2) return 0;
    std::error_code ec;
    std::filesystem::directory_iterator entries(parent, ec);
    if (ec) return 0;
    int removed = 0;
    for (const auto& entry : entries) {
        const pid_t owner = ownerOf(entry.path().filename().string());
        if (owner == 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        const int fd = openFolder(entry.path());
        if (fd < 0) continue;
        struct stat info { };
        // A folder still being made is not locked yet, but its maker runs.
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && lockFolder(fd) && !processRunning(owner)) {
            std::error_code ignored;
            if (std::filesystem::remove_all(entry.path(), ignored) != static_cast<std::uintmax_t>(-1)) ++removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace kv::platform
