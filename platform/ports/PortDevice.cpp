/*
 * Carries reads, writes and device controls to a port driver over a Unix stream socket, one framed
 * request and one framed reply at a time. openPortDevice connects and wraps the descriptor in a
 * kernel object behind a handle; DeviceIoControl, portDeviceRead and portDeviceWrite look that
 * object up again and go through its Call. Call encodes the request, sends it and reads the reply
 * under one lock and one deadline. A failed exchange marks the object broken for good, so a caller
 * recovers by opening the device again.
 */
#include "platform/ports/PortDevice.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/host/HostConfig.h"
#include "platform/win/Handles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kDefaultReplyTimeoutMs = 5000;

// The time a peer has to take one request and complete its reply: the host
// setting PORT_TIMEOUT_MS, else five seconds.
int replyTimeoutMs()
{
    const std::optional<uint32_t> setting = kv::platform::HostConfig::milliseconds("PORT_TIMEOUT_MS");
    // Zero and anything above 600000 (ten minutes) fall back to the default, so the cast to int
    // cannot overflow and a wait is neither empty nor endless.
    return setting && *setting > 0 && *setting <= 600000 ? static_cast<int>(*setting) : kDefaultReplyTimeoutMs;
}

// Owns the connected socket: the descriptor is closed when the last shared reference goes, so a
// call still running on another thread keeps it open.
class PortDeviceObject final : public kv::platform::KernelObject {
public:
    PortDeviceObject(int fd, int timeoutMs) : m_fd(fd), m_timeout(timeoutMs) { }
    ~PortDeviceObject() override { ::close(m_fd); }

    // One request and its reply, within one deadline for the whole exchange
    // however the peer paces its bytes; false when the peer failed, broke the
    // protocol or missed the deadline. Such a connection is out of step with
    // its peer (a late reply would answer the next request), so it is shut and
    // every later call fails. output holds at most capacity bytes.
    bool Call(uint8_t op, uint32_t code, const void* input, uint32_t inputLength, uint32_t capacity, bool& success,
        std::vector<uint8_t>& output)
    {
        using kv::platform::LoadLittleEndian32;
        // Held for the whole exchange, because replies carry no request number and are matched to
        // requests by order alone.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_broken) return false;
        // Taken after the lock, so time spent waiting for another thread's exchange does not
        // count. The steady clock keeps changes of the wall time out of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeout);
        const std::vector<uint8_t> request =
            kv::platform::encodePortRequest(op, code, capacity, {static_cast<const uint8_t*>(input), inputLength});
        uint8_t header[kPortReplyHeaderSize];
        // The header is checked before its length is used: a success byte above 1 or a length
        // above capacity ends the connection, so the resize below is bounded by what the caller
        // asked for. With capacity 16, the bytes 01 04 00 00 00 mean success with 4 output bytes
        // to follow.
        if (!sendAll(request.data(), request.size(), deadline) || !receiveAll(header, sizeof header, deadline) ||
            header[0] > 1 || LoadLittleEndian32(&header[1]) > capacity)
            return breakConnection();
        output.resize(LoadLittleEndian32(&header[1]));
        if (!output.empty() && !receiveAll(output.data(), output.size(), deadline)) return breakConnection();
        // A reply with success 0 is still a complete exchange: Call returns true and the
        // connection stays usable.
        success = header[0] == 1;
        return true;
    }

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // Returns false so that Call can return it directly. The socket is shut but not closed, since
    // the destructor closes the descriptor.
    bool breakConnection()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_broken = true;
        return false;
    }
    // Waits until the socket is ready for events or the deadline passes.
    bool ready(short events, Deadline deadline)
    {
        for (;;) {
            // Worked out anew on each pass, so a signal that interrupts poll does not lengthen the
            // wait. Whole milliseconds are used: with 0.4 ms left the count is 0 and the deadline
            // has passed.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd watch {m_fd, events, 0};
            const int n = ::poll(&watch, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            // A hang-up or socket error also counts as ready; the send or recv that follows then
            // reports it.
            return n > 0;
        }
    }
    bool sendAll(const uint8_t* data, size_t length, Deadline deadline)
    {
        while (length) {
            if (!ready(POLLOUT, deadline)) return false;
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
            // would end the process. MSG_DONTWAIT leaves all waiting to ready, where the deadline
            // holds.
            ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }
    bool receiveAll(uint8_t* data, size_t length, Deadline deadline)
    {
        while (length) {
            if (!ready(POLLIN, deadline)) return false;
            ssize_t n = ::recv(m_fd, data, length, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // Zero means the peer closed its end before the expected bytes were complete.
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    int m_fd;
    int m_timeout;
    bool m_broken = false;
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
    // Overlapped calls are refused because the exchange is synchronous. A null buffer is accepted
    // only with size 0.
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
    // Fits the caller's buffer, as Call rejects a reply longer than the capacity, here
    // nOutBufferSize. Output is handed over even when the peer reports failure.
    if (!output.empty()) std::memcpy(lpOutBuffer, output.data(), output.size());
    *lpBytesReturned = static_cast<DWORD>(output.size());
    if (!success) SetLastError(ERROR_GEN_FAILURE);
    return success ? TRUE : FALSE;
}

namespace kv::platform {

std::vector<uint8_t> encodePortRequest(uint8_t op, uint32_t code, uint32_t capacity, std::span<const uint8_t> input)
{
    // The op is at offset 0, the code at 1, the capacity at 5, the input length at 9 and the input
    // at 13. A read of up to 256 bytes is 01, four zero bytes, 00 01 00 00, then four zero bytes.
    std::vector<uint8_t> request(kPortRequestHeaderSize + input.size());
    request[0] = op;
    StoreLittleEndian32(&request[1], code);
    StoreLittleEndian32(&request[5], capacity);
    StoreLittleEndian32(&request[9], static_cast<uint32_t>(input.size()));
    if (!input.empty()) std::memcpy(&request[kPortRequestHeaderSize], input.data(), input.size());
    return request;
}

PortRequestHeader decodePortRequestHeader(std::span<const uint8_t, kPortRequestHeaderSize> header)
{
    return PortRequestHeader {
        header[0], LoadLittleEndian32(&header[1]), LoadLittleEndian32(&header[5]), LoadLittleEndian32(&header[9])};
}

std::vector<uint8_t> encodePortReply(bool success, std::span<const uint8_t> output, uint32_t capacity)
{
    // Cut here because the receiving side treats a length above the capacity as a broken protocol.
    const size_t length = std::min<size_t>(output.size(), capacity);
    std::vector<uint8_t> reply(kPortReplyHeaderSize + length);
    reply[0] = success ? 1 : 0;
    StoreLittleEndian32(&reply[1], static_cast<uint32_t>(length));
    if (length) std::memcpy(&reply[kPortReplyHeaderSize], output.data(), length);
    return reply;
}

HANDLE openPortDevice(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    // Equality is refused too, since the copy below includes the terminating NUL.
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
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return insertHandle(std::make_shared<PortDeviceObject>(fd, replyTimeoutMs()));
}

bool portDeviceRead(HANDLE handle, void* buffer, DWORD size, DWORD* read, BOOL* result)
{
    std::shared_ptr<PortDeviceObject> device = deviceOf(handle);
    if (!device) return false;
    *read = 0;
    bool success = false;
    std::vector<uint8_t> output;
    // A larger read is shortened to the transfer limit rather than refused, so the caller must go
    // by the count in *read.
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
    // Unlike a read, an oversized write is refused whole, before a byte is sent. The capacity of 4
    // is room for the 32-bit count the peer answers, and a reply of another size fails the call.
    if (size > kPortDeviceMaxTransfer || !device->Call(ePortOp_Write, 0, buffer, size, 4, success, output) ||
        !success || output.size() != 4) {
        SetLastError(ERROR_GEN_FAILURE);
        *result = FALSE;
        return true;
    }
    *written = LoadLittleEndian32(output.data());
    *result = TRUE;
    return true;
}

}  // namespace kv::platform
