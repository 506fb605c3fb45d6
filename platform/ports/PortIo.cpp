/*
 * Answers a printer's device-ID query for a local port name. QueryPortDeviceId maps the name to a
 * host path and looks at what lies there: a socket is asked through DeviceIoControl, a regular
 * file is read as the answer itself. Both ways open and close the port within the call and cut the
 * ID to the caller's buffer.
 */
#include "platform/ports/PortIo.h"

#include "platform/files/PathMapping.h"
#include "platform/ports/PortDevice.h"
#include "platform/win/Handles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BOOL portCallFailed(LONG error)
{
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

// Reads up to size bytes from the start of the file; -1 on a read error.
ssize_t readReply(int fd, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // Reads at an explicit offset, so the answer starts at the first byte of the file whatever
        // the descriptor's position.
        ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The port driver's device-ID control: the ID after its 2-byte big-endian
// length, which counts itself.
constexpr DWORD kDriverDeviceIdControl = 0x182000;
constexpr DWORD kDriverDeviceIdLimit = 1024;

// Asks the port driver behind a device socket; -1 when it does not answer.
ssize_t askPortDriver(const std::filesystem::path& path, char* buffer, size_t size)
{
    HANDLE device = kv::platform::openPortDevice(path);
    if (device == INVALID_HANDLE_VALUE) return -1;
    std::vector<uint8_t> answer(kDriverDeviceIdLimit);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, kDriverDeviceIdControl, nullptr, 0, answer.data(),
        static_cast<DWORD>(answer.size()), &returned, nullptr);
    // Closed before the result is judged, so no path leaks the handle.
    CloseHandle(device);
    if (!ok || returned < 2) return -1;
    // Skips the 2-byte length prefix; the count returned by the driver sets the text's length.
    // With 52 bytes returned and a 40-byte buffer, min(50, 40) copies 40.
    size_t length = std::min<size_t>(returned - 2, size);
    if (length) std::memcpy(buffer, answer.data() + 2, length);
    return static_cast<ssize_t>(length);
}

}  // namespace

BOOL QueryPortDeviceId(LPCSTR portName, DWORD controlCode, LPVOID buffer, DWORD size, LPDWORD returned)
{
    // Cleared first, so every failure below leaves a count of 0.
    if (returned) *returned = 0;
    if (!portName || !returned || (!buffer && size > 0)) return portCallFailed(ERROR_INVALID_PARAMETER);
    if (controlCode != IOCTL_PAR_QUERY_DEVICE_ID && controlCode != kPortDeviceIdAlternate)
        return portCallFailed(ERROR_INVALID_FUNCTION);
    std::string name = portName;
    if (!name.empty() && name.back() == ':') name.pop_back();
    auto path = kv::platform::hostPathOf("\\\\.\\" + name);
    if (!path) return portCallFailed(ERROR_FILE_NOT_FOUND);
    struct stat before { };
    // Sockets are told apart before opening, because open fails on a Unix socket.
    if (::stat(path->c_str(), &before) == 0 && S_ISSOCK(before.st_mode)) {
        ssize_t n = askPortDriver(*path, static_cast<char*>(buffer), size);
        if (n < 0) return portCallFailed(ERROR_FILE_NOT_FOUND);
        *returned = static_cast<DWORD>(n);
        return TRUE;
    }
    // O_NONBLOCK keeps the open from hanging on a special file, and O_NOCTTY keeps a terminal from
    // becoming the controlling one; fstat then turns away anything but a regular file.
    int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return portCallFailed(ERROR_FILE_NOT_FOUND);
    struct stat info { };
    bool isDevice = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ssize_t n = isDevice ? readReply(fd, static_cast<char*>(buffer), size) : -1;
    ::close(fd);
    if (n < 0) return portCallFailed(ERROR_FILE_NOT_FOUND);
    *returned = static_cast<DWORD>(n);
    return TRUE;
}
