#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

struct OVERLAPPED;

// Printer port drivers. A port driver's device ("\\.\Name") is a Unix
// stream socket at the device's mapped place, served by whatever stands in
// for the port (the printer simulator in tests). Reads, writes and device
// controls on its handle are requests over that socket, one at a time:
//   request: op (1 byte: 1 read, 2 write, 3 control), control code (32 bits),
//            output capacity (32 bits), input length (32 bits), input bytes
//   reply:   success (1 byte, 0 or 1), output length (32 bits, at most the
//            capacity), output bytes
// All numbers little-endian. A read answers what the port holds now, which
// may be nothing; a write answers the count written as its 4-byte output.
// A peer has five seconds (the host setting PORT_TIMEOUT_MS, in milliseconds)
// to take a request and complete its reply, however it paces the bytes; one
// that does not, or that breaks the protocol, fails the call. Its connection
// is then out of step (a late reply would answer the next request): it is
// shut, and every later call on the handle fails, until the device is opened
// again.

enum PortDeviceOp : uint8_t {
    ePortOp_Read = 1,
    ePortOp_Write = 2,
    ePortOp_Control = 3,
};

inline constexpr uint32_t kPortDeviceMaxTransfer = 1u << 16;
inline constexpr size_t kPortRequestHeaderSize = 13;
inline constexpr size_t kPortReplyHeaderSize = 5;

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPCVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
    DWORD nOutBufferSize, LPDWORD lpBytesReturned, OVERLAPPED* lpOverlapped);

namespace kv::platform {

// Connects to the device socket at path; INVALID_HANDLE_VALUE with the last
// error set on failure.
HANDLE openPortDevice(const std::filesystem::path& path);

// Both ends of the exchange: the client encodes requests and reads replies,
// a peer standing in for the port decodes requests and encodes replies.
struct PortRequestHeader {
    uint8_t op = 0;
    uint32_t code = 0;
    uint32_t capacity = 0;
    uint32_t inputLength = 0;
};
std::vector<uint8_t> encodePortRequest(uint8_t op, uint32_t code, uint32_t capacity, std::span<const uint8_t> input);
PortRequestHeader decodePortRequestHeader(std::span<const uint8_t, kPortRequestHeaderSize> header);
// The reply to a request of the given capacity: output beyond it is cut.
std::vector<uint8_t> encodePortReply(bool success, std::span<const uint8_t> output, uint32_t capacity);

// For ReadFile and WriteFile: false when the handle is not a port device;
// else the call's result in *result.
bool portDeviceRead(HANDLE handle, void* buffer, DWORD size, DWORD* read, BOOL* result);
bool portDeviceWrite(HANDLE handle, const void* buffer, DWORD size, DWORD* written, BOOL* result);

}  // namespace kv::platform
