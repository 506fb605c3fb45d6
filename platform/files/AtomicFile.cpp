#include "platform/files/AtomicFile.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/ReadScope.h"
#include "platform/files/WriteAll.h"
#include "platform/host/ProcessMailbox.h"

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
// The longest name a directory entry takes, and the most a temporary adds to
// its file's name: ".tmp.", a pid of up to 10 digits, "." and 8 hex digits.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxTemporaryTail = 24;

// The file name a temporary of `name` starts with: the name itself, or as
// much of it as leaves room for the tail, never ending inside a UTF-8
// character.
std::string_view temporaryBase(std::string_view name)
{
    if (name.size() + kMaxTemporaryTail <= kMaxNameBytes) return name;
    size_t cut = kMaxNameBytes - kMaxTemporaryTail;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// The writer's process ID in a name "<file>.tmp.<pid>.<8 hex digits>", or 0
// for a name of another shape. `base`, when given, is the file name the
// temporary must start with.
pid_t temporaryWriter(std::string_view name, std::string_view base = {})
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    if (!base.empty() && name.substr(0, mark) != base) return 0;
    return processOfNameTail(name.substr(mark + kTemporaryMark.size()));
}

// Removes a temporary whose writer is gone: a link itself, never what it
// names; a file only when it is this user's and no one holds it locked. True
// when it went.
bool removeStaleTemporary(int folder, const char* name)
{
    struct stat info { };
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()) return false;
    if (S_ISLNK(info.st_mode)) return ::unlinkat(folder, name, 0) == 0;
    if (!S_ISREG(info.st_mode)) return false;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Removes the temporaries in `directory` whose writer is gone, of the file
// named `base` only when it is given. True when the directory was read and
// no temporary is left in it (none of a live writer, none that could not be
// removed).
bool sweepTemporariesIn(const std::filesystem::path& directory, std::string_view base)
{
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    const int folder = ::dirfd(dir);
    bool clean = true;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = temporaryWriter(entry->d_name, base);
        if (writer == 0) continue;
        if (processRunning(writer) || !removeStaleTemporary(folder, entry->d_name)) clean = false;
    }
    ::closedir(dir);
    return clean;
}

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
    InputBytes input = readInputFile(file, maxBytes);
    if (missing) *missing = input.fault == InputFault::eMissing;
    if (!input) return std::nullopt;
    return std::move(input.bytes);
}

bool replaceFile(const std::filesystem::path& file, std::string_view content, bool durable)
{
    // The operation reads what it writes from here on.
    ReadScope::forget();
    struct stat existing { };
    // The mode of the file replaced, never that of what a link names.
    const bool kept = ::lstat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    mode_t mode = kept ? (existing.st_mode & 07777) : 0600;
    std::optional<ExclusiveFile> temp = createExclusiveFile(temporaryStem(file));
    if (!temp) return false;
    bool written = ::fchmod(temp->fd(), mode) == 0 && writeAll(temp->fd(), content.data(), content.size()) == 0;
    // On disk before the rename: a crash after it must not leave an empty
    // or partial file under the name.
    written = written && (!durable || ::fsync(temp->fd()) == 0);
    written = ::close(temp->release()) == 0 && written;
    if (written && ::rename(temp->path().c_str(), file.c_str()) == 0) return true;
    ::unlink(temp->path().c_str());
    return false;
}

std::filesystem::path temporaryStem(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    return file.parent_path() /
        (std::string(temporaryBase(name)) + std::string(kTemporaryMark) + std::to_string(::getpid()));
}

pid_t processOfNameTail(std::string_view tail)
{
    const size_t dot = tail.find('.');
    if (dot == std::string_view::npos || tail.size() - dot - 1 != 8) return 0;
    for (char c : tail.substr(dot + 1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + dot, pid);
    return ec == std::errc() && end == tail.data() + dot && pid > 0 ? pid : 0;
}

void sweepStaleTemporaries(const std::filesystem::path& directory)
{
    // A write in the scope forgets the look, so its own temporaries are
    // looked for again.
    if (!ReadScope::firstLookAt(directory)) return;
    // A directory unchanged since a sweep left it clean has gained no
    // temporary: a writer makes its temporary in it, which changes its times.
    ReadScope::Stamp before;
    if (!ReadScope::changedSinceCleanLook(directory, before)) return;
    if (sweepTemporariesIn(directory, {})) ReadScope::lookedClean(directory, before);
}

void sweepStaleTemporariesOf(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    if (!name.empty()) sweepTemporariesIn(file.parent_path(), temporaryBase(name));
}

}  // namespace kv::platform
