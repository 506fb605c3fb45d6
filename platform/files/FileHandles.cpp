/*
 * Opens files and port devices by Windows name and reads and writes them through kernel handles.
 * createFile turns the disposition and access into open() flags, hands a socket to the port device
 * code, and wraps any other descriptor in a FileObject kept in the handle table. ReadFile and
 * WriteFile offer the handle to the port device code first and look for a FileObject only when it
 * does not take the call. They hold a shared pointer while they work, so the descriptor stays open
 * until they finish even if another thread closes the handle.
 */
#include "platform/files/FileHandles.h"

#include "platform/files/PathMapping.h"
#include "platform/ports/PortDevice.h"
#include "platform/text/TextConversion.h"
#include "platform/win/Handles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns its descriptor, which is closed when the last shared pointer goes: the table's, or that of
// a read or write still running.
class FileObject final : public kv::platform::KernelObject {
public:
    FileObject(int fd, std::filesystem::path path, bool deleteOnClose)
        : m_fd(fd), m_path(std::move(path)), m_deleteOnClose(deleteOnClose)
    { }
    ~FileObject() override
    {
        ::close(m_fd);
        // The deletion goes by path, so it removes whatever bears that name at this moment.
        if (m_deleteOnClose) ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
    std::filesystem::path m_path;
    bool m_deleteOnClose;
};

LONG pathError(int error, const std::filesystem::path& path)
{
    switch (error) {
    // open() gives ENOENT both for a missing file and for a missing folder on the way. Looking at
    // the parent tells them apart, as Windows has a code for each.
    case ENOENT: {
        std::error_code ignored;
        return std::filesystem::is_directory(path.parent_path(), ignored) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

HANDLE failHandle(LONG error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Success also sets the last error, to ERROR_SUCCESS or ERROR_ALREADY_EXISTS, so callers can tell
// a new file from an old one after CREATE_ALWAYS or OPEN_ALWAYS.
HANDLE createFile(const std::optional<std::filesystem::path>& path, DWORD access, DWORD disposition, DWORD flags)
{
    if (!path) return failHandle(ERROR_INVALID_NAME);
    // O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal of the
    // process.
    int openFlags = O_CLOEXEC | O_NOCTTY;
    switch (disposition) {
    case CREATE_NEW:
        openFlags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        openFlags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        openFlags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        openFlags |= O_TRUNC;
        break;
    default:
        return failHandle(ERROR_INVALID_PARAMETER);
    }
    bool reads = access & GENERIC_READ;
    // Truncating needs a descriptor open for writing, so it counts as a write even if the caller
    // asked only to read: GENERIC_READ with CREATE_ALWAYS opens as O_RDWR. An access of 0 opens as
    // O_RDONLY.
    bool writes = (access & GENERIC_WRITE) || (openFlags & O_TRUNC);
    openFlags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    struct stat before { };
    // Asked before open(), which does not say whether O_CREAT made the file or found it. The
    // answer also finds sockets, which open() cannot open.
    bool existed = ::stat(path->c_str(), &before) == 0;
    if (existed && S_ISSOCK(before.st_mode)) {
        // A port driver is opened as it exists; the 9x port driver is opened
        // with CREATE_NEW by that driver's convention, which means the same.
        if (disposition != OPEN_EXISTING && disposition != CREATE_NEW) return failHandle(ERROR_ACCESS_DENIED);
        return kv::platform::openPortDevice(*path);
    }
    int fd = ::open(path->c_str(), openFlags, 0644);
    if (fd < 0) return failHandle(pathError(errno, *path));
    HANDLE handle =
        kv::platform::insertHandle(std::make_shared<FileObject>(fd, *path, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0));
    bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::shared_ptr<FileObject> fileOf(HANDLE handle) { return kv::platform::lookupHandleAs<FileObject>(handle); }

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
    DWORD dwFlagsAndAttributes, HANDLE)
{
    // Tested here because a string view must not be built from null. A name that is given but
    // cannot be mapped gets ERROR_INVALID_NAME from createFile instead.
    if (!lpFileName) return failHandle(ERROR_INVALID_PARAMETER);
    return createFile(kv::platform::hostPathOf(std::string_view(lpFileName)), dwDesiredAccess, dwCreationDisposition,
        dwFlagsAndAttributes);
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
    DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName) return failHandle(ERROR_INVALID_PARAMETER);
    return createFile(kv::platform::hostPathOf(std::u16string_view(lpFileName)), dwDesiredAccess, dwCreationDisposition,
        dwFlagsAndAttributes);
}

BOOL ReadFile(
    HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    if (lpOverlapped || !lpNumberOfBytesRead || (nNumberOfBytesToRead > 0 && !lpBuffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The call returns true when it has dealt with the handle, and `result` then holds the answer
    // for the caller; otherwise the handle is tried as a file.
    if (BOOL result; kv::platform::portDeviceRead(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, &result))
        return result;
    std::shared_ptr<FileObject> file = fileOf(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t n;
    // One successful read is enough, so fewer bytes than asked may come back, from a FIFO for
    // example. Only a read broken off by a signal is repeated.
    do {
        n = ::read(file->fd(), lpBuffer, nNumberOfBytesToRead);
    } while (n < 0 && errno == EINTR);
    *lpNumberOfBytesRead = n < 0 ? 0 : static_cast<DWORD>(n);
    if (n < 0) {
        // The descriptor is still open here, so EBADF means that it was not opened for reading.
        SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
    LPOVERLAPPED lpOverlapped)
{
    if (lpOverlapped || !lpNumberOfBytesWritten || (nNumberOfBytesToWrite > 0 && !lpBuffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (BOOL result;
        kv::platform::portDeviceWrite(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, &result))
        return result;
    std::shared_ptr<FileObject> file = fileOf(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* data = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    // write() may take only part of the data, so the rest is offered again from `done`: if 3000 of
    // 8000 bytes go first, the next call starts at 3000 with 5000 left. A request for 0 bytes
    // succeeds without a write.
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::write(file->fd(), data + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing ends the loop too, or it could turn for ever. The bytes
        // already written are still reported to the caller.
        if (n <= 0) {
            *lpNumberOfBytesWritten = done;
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    *lpNumberOfBytesWritten = done;
    return TRUE;
}
