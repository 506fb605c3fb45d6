/*
 * Carries out Windows-style copying, folder making, deletion and attribute calls with POSIX calls.
 * fileCallPath turns each name into a host path and records the error for an unusable one, so its
 * callers just return; failWith turns an errno into the last error and a FALSE answer. The
 * read-only attribute of a file is the absence of its owner's write permission, and the hidden one
 * is an extended attribute. Since writing the second needs the permission that the first takes
 * away, the copy and setFileAttributes both write the extended attribute before they set the final
 * mode.
 */
#include "platform/files/FileCalls.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/FileHandles.h"
#include "platform/files/PathMapping.h"
#include "platform/files/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A null name and one that hostPathOf cannot map end alike: no path, with ERROR_INVALID_NAME set.
// The null test comes first because a string view must not be built from a null pointer.
std::optional<std::filesystem::path> fileCallPath(LPCSTR name)
{
    std::optional<std::filesystem::path> path;
    if (name) path = kv::platform::hostPathOf(std::string_view(name));
    if (!path) SetLastError(ERROR_INVALID_NAME);
    return path;
}

std::optional<std::filesystem::path> fileCallPath(LPCWSTR name)
{
    std::optional<std::filesystem::path> path;
    if (name) path = kv::platform::hostPathOf(std::u16string_view(name));
    if (!path) SetLastError(ERROR_INVALID_NAME);
    return path;
}

// The hidden attribute is a user extended attribute of the file itself, so it
// stays with the file across renames and process restarts.
constexpr const char* kHiddenAttribute = "user.kv.hidden";

// ENOENT becomes ERROR_FILE_NOT_FOUND even when it is a folder on the way that is missing.
// CreateDirectoryA needs other codes for ENOENT and EEXIST, so it answers those two itself.
LONG fileCallError(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL failWith(int error)
{
    SetLastError(fileCallError(error));
    return FALSE;
}

// Copies until a read reports the end of the file, not for a size taken beforehand, so a source
// that changes length meanwhile does not upset the loop. A read broken off by a signal is
// repeated.
bool copyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (kv::platform::writeAll(to, buffer, static_cast<size_t>(n)) != 0) return false;
    }
}

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    auto from = fileCallPath(lpExistingFileName);
    auto to = fileCallPath(lpNewFileName);
    if (!from || !to) return FALSE;
    int source = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return failWith(errno);
    struct stat info { };
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EACCES : errno;
        ::close(source);
        return failWith(error);
    }
    // An early answer that spares copying the bytes. The link() below still decides, since the
    // name may appear after this test.
    if (bFailIfExists && kv::platform::pathExists(*to)) {
        ::close(source);
        return failWith(EEXIST);
    }
    // The temporary file lies beside the new name because link() and rename() work only within one
    // file system. The mask drops the file type that st_mode also holds.
    auto temporary = kv::platform::createExclusiveFile(kv::platform::temporaryStem(*to), info.st_mode & 07777);
    if (!temporary) {
        int error = errno;
        ::close(source);
        return failWith(error);
    }
    // The copy is hidden as its source is; the attribute is written while the
    // owner may write the copy, then the source's mode is set.
    const bool hidden = ::fgetxattr(source, kHiddenAttribute, nullptr, 0) >= 0;
    // The umask may have cut the mode at creation, so the last fchmod sets it exactly: a 0666
    // source under umask 022 starts as 0644 and ends as 0666. A hidden 0444 source passes through
    // 0644 for the attribute and ends as 0444.
    bool copied = copyBytes(source, temporary->fd()) &&
        (!hidden ||
            (::fchmod(temporary->fd(), (info.st_mode & 07777) | S_IWUSR) == 0 &&
                ::fsetxattr(temporary->fd(), kHiddenAttribute, "1", 1, 0) == 0)) &&
        ::fchmod(temporary->fd(), info.st_mode & 07777) == 0;
    // Kept at once, as the close and unlink calls that follow may overwrite errno.
    int copyError = errno;
    ::close(source);
    std::filesystem::path temporaryPath = temporary->path();
    ::close(temporary->release());
    if (!copied) {
        ::unlink(temporaryPath.c_str());
        return failWith(copyError);
    }
    // link() never replaces a name: an existing one fails it with EEXIST.
    int placed =
        bFailIfExists ? ::link(temporaryPath.c_str(), to->c_str()) : ::rename(temporaryPath.c_str(), to->c_str());
    int placeError = errno;
    // After link() the file has two names and the temporary one must go. A successful rename() has
    // already used it up, so then there is nothing to remove.
    if (bFailIfExists || placed != 0) ::unlink(temporaryPath.c_str());
    return placed == 0 ? TRUE : failWith(placeError);
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    auto path = fileCallPath(lpPathName);
    if (!path) return FALSE;
    if (::mkdir(path->c_str(), 0777) == 0) return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (errno == ENOENT) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return failWith(errno);
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    auto path = fileCallPath(lpFileName);
    if (!path) return FALSE;
    struct stat info { };
    // lstat looks at a link itself, so a link to a directory or to a read-only file is removed as
    // a link.
    if (::lstat(path->c_str(), &info) != 0) return failWith(errno);
    // unlink() asks for write permission on the folder, not on the file, so without this test a
    // 0444 file would be deleted.
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))) return failWith(EACCES);
    return ::unlink(path->c_str()) == 0 ? TRUE : failWith(errno);
}

namespace {

// The hidden bit is added to either kind, but a directory is not reported as read-only whatever
// its mode. A hidden 0444 file gives 0x01 | 0x02 = 0x03, and a plain 0644 file gives 0, which is
// answered as 0x80.
DWORD fileAttributes(const std::optional<std::filesystem::path>& path)
{
    if (!path) return INVALID_FILE_ATTRIBUTES;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0) {
        failWith(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    else if (!(info.st_mode & S_IWUSR))
        attributes = FILE_ATTRIBUTE_READONLY;
    if (::getxattr(path->c_str(), kHiddenAttribute, nullptr, 0) >= 0) attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Readers test only that the attribute is present, not its value. Clearing one that is absent
// (ENODATA) counts as done.
bool keepHidden(const std::filesystem::path& path, bool hidden)
{
    if (hidden) return ::setxattr(path.c_str(), kHiddenAttribute, "1", 1, 0) == 0;
    return ::removexattr(path.c_str(), kHiddenAttribute) == 0 || errno == ENODATA;
}

// Both attributes follow the argument, so a bit left out clears its attribute. A 0664 file made
// read-only becomes 0444, and clearing that gives 0644: the group's permission does not come back.
BOOL setFileAttributes(const std::optional<std::filesystem::path>& path, DWORD attributes)
{
    if (!path) return FALSE;
    struct stat info { };
    if (::stat(path->c_str(), &info) != 0) return failWith(errno);
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    mode_t mode = info.st_mode & 07777;
    mode = readOnly ? (mode & ~kWriteBits) : (mode | S_IWUSR);
    // The extended attribute needs a file its owner can write: it is written
    // while the owner's write permission is there, then the mode is set.
    if (!(info.st_mode & S_IWUSR) && ::chmod(path->c_str(), (info.st_mode & 07777) | S_IWUSR) != 0)
        return failWith(errno);
    if (!keepHidden(*path, hidden)) {
        // The old mode is put back so that a failed call does not leave the file writable; errno
        // is saved first because chmod may change it.
        const int error = errno;
        (void)::chmod(path->c_str(), info.st_mode & 07777);
        return failWith(error);
    }
    return ::chmod(path->c_str(), mode) == 0 ? TRUE : failWith(errno);
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) { return fileAttributes(fileCallPath(lpFileName)); }

DWORD GetFileAttributesW(LPCWSTR lpFileName) { return fileAttributes(fileCallPath(lpFileName)); }

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    return setFileAttributes(fileCallPath(lpFileName), dwFileAttributes);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    return setFileAttributes(fileCallPath(lpFileName), dwFileAttributes);
}
