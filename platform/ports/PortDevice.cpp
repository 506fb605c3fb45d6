#include "platform/ports/PortDevice.h"

#include "platform/win/Handles.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kReplyTimeoutSeconds = 5;

class PortDeviceObject final : public kv::platform::KernelObject {
public:
    explicit PortDeviceObject(int fd) : m_fd(fd) { }
    ~PortDeviceObject() override { ::close(m_fd); }

    // One request and its reply; false when the peer failed or broke the
    // protocol. output holds at most capacity bytes.
    bool Call(uint8_t op, uint32_t code, const void* input, uint32_t inputLength, uint32_t capacity, bool& success,
        std::vector<uint8_t>& output)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<uint8_t> request(13 + inputLength);
        request[0] = op;
        put32(&request[1], code);
        put32(&request[5], capacity);
        put32(&request[9], inputLength);
        if (inputLength) std::memcpy(&request[13], input, inputLength);
        if (!sendAll(request.data(), request.size())) return false;
        uint8_t header[5];
        if (!receiveAll(header, sizeof header) || header[0] > 1) return false;
        uint32_t length = get32(&header[1]);
        if (length > capacity) return false;
        output.resize(length);
        if (length && !receiveAll(output.data(), length)) return false;
        success = header[0] == 1;
        return true;
    }

private:
    static void put32(uint8_t* out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    static uint32_t get32(const uint8_t* in)
    {
        return uint32_t {in[0]} | uint32_t {in[1]} << 8 | uint32_t {in[2]} << 16 | uint32_t {in[3]} << 24;
    }
    bool sendAll(const uint8_t* data, size_t length)
    {
        while (length) {
            ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }
    bool receiveAll(uint8_t* data, size_t length)
    {
        while (length) {
            ssize_t n = ::recv(m_fd, data, length, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    int m_fd;
    std::mutex m_lock;
};

std::shared_ptr<PortDeviceObject> deviceOf(HANDLE handle)
{
    return kv::platform::lookupHandleAs<PortDeviceObject>(handle);
}

}  // namespace

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPCVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
    DWORD nOutBufferSize, LPDWORD lpBytesReturned, OVERLAPPED* lpOverlapped)
{
    std::shared_ptr<PortDeviceObject> device = deviceOf(hDevice);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpOverlapped || !lpBytesReturned || (nInBufferSize && !lpInBuffer) || (nOutBufferSize && !lpOutBuffer) ||
        nInBufferSize > kPortDeviceMaxTransfer || nOutBufferSize > kPortDeviceMaxTransfer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpBytesReturned = 0;
    bool success = false;
    std::vector<uint8_t> output;
    if (!device->Call(ePortOp_Control, dwIoControlCode, lpInBuffer, nInBufferSize, nOutBufferSize, success, output)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (!output.empty()) std::memcpy(lpOutBuffer, output.data(), output.size());
    *lpBytesReturned = static_cast<DWORD>(output.size());
    if (!success) SetLastError(ERROR_GEN_FAILURE);
    return success ? TRUE : FALSE;
}

namespace kv::platform {

HANDLE openPortDevice(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof address.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    timeval timeout {kReplyTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return insertHandle(std::make_shared<PortDeviceObject>(fd));
}

bool portDeviceRead(HANDLE handle, void* buffer, DWORD size, DWORD* read, BOOL* result)
{
    std::shared_ptr<PortDeviceObject> device = deviceOf(handle);
    if (!device) return false;
    *read = 0;
    bool success = false;
    std::vector<uint8_t> output;
    DWORD capacity = size > kPortDeviceMaxTransfer ? kPortDeviceMaxTransfer : size;
    if (!device->Call(ePortOp_Read, 0, nullptr, 0, capacity, success, output) || !success) {
        SetLastError(ERROR_GEN_FAILURE);
        *result = FALSE;
        return true;
    }
    if (!output.empty()) std::memcpy(buffer, output.data(), output.size());
    *read = static_cast<DWORD>(output.size());
    *result = TRUE;
    return true;
}

bool portDeviceWrite(HANDLE handle, const void* buffer, DWORD size, DWORD* written, BOOL* result)
{
    std::shared_ptr<PortDeviceObject> device = deviceOf(handle);
    if (!device) return false;
    *written = 0;
    bool success = false;
    std::vector<uint8_t> output;
    if (size > kPortDeviceMaxTransfer || !device->Call(ePortOp_Write, 0, buffer, size, 4, success, output) ||
        !success || output.size() != 4) {
        SetLastError(ERROR_GEN_FAILURE);
        *result = FALSE;
        return true;
    }
    *written =
        uint32_t {output[0]} | uint32_t {output[1]} << 8 | uint32_t {output[2]} << 16 | uint32_t {output[3]} << 24;
    *result = TRUE;
    return true;
}

}  // namespace kv::platform
