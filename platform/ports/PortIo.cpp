#include "platform/ports/PortIo.h"

#include "platform/files/PathMapping.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BOOL fail(LONG error)
{
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

// Reads up to size bytes from the start of the file; -1 on a read error.
ssize_t readReply(int fd, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

BOOL QueryPortDeviceId(LPCSTR portName, DWORD controlCode, LPVOID buffer, DWORD size, LPDWORD returned)
{
    if (returned) *returned = 0;
    if (!portName || !returned || (!buffer && size > 0)) return fail(ERROR_INVALID_PARAMETER);
    if (controlCode != IOCTL_PAR_QUERY_DEVICE_ID && controlCode != kPortDeviceIdAlternate)
        return fail(ERROR_INVALID_FUNCTION);
    std::string name = portName;
    if (!name.empty() && name.back() == ':') name.pop_back();
    auto path = kv::platform::hostPathOf("\\\\.\\" + name);
    if (!path) return fail(ERROR_FILE_NOT_FOUND);
    int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(ERROR_FILE_NOT_FOUND);
    struct stat info { };
    bool isDevice = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ssize_t n = isDevice ? readReply(fd, static_cast<char*>(buffer), size) : -1;
    ::close(fd);
    if (n < 0) return fail(ERROR_FILE_NOT_FOUND);
    *returned = static_cast<DWORD>(n);
    return TRUE;
}
