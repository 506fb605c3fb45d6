/*
 * Gives callers a table of entry points that carry bytes to and from port devices. An entry needs
 * the number openDevice gave out, and reads and writes also need the channel open. Socket and
 * channel are always number 1. Open devices live in one map under g_lock, which reads and writes
 * hold through their port I/O. When either fails, the channel closes and the window registered
 * with it gets a message.
 */
#include "platform/dot4/Dot4Runtime.h"

#include "platform/files/FileHandles.h"
#include "platform/ports/PortDevice.h"
#include "platform/ui/WinUser.h"
#include "platform/win/Handles.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kFailure = 1;
constexpr DWORD kDeviceIdControl = 0x182000;
constexpr uint32_t kPacketSize = 1024;
// The notification code of a channel that the device closed.
constexpr LPARAM kChannelClosed = 261;

// An open device: its port driver handle and the bytes read from it that
// the caller has not taken yet.
struct Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool channelOpen = false;
    std::vector<uint8_t> pending;
    uint32_t window = 0;  // told when the channel closes
    uint32_t message = 0;
};

// The device is gone: the channel closes and its window is told.
void channelLost(Device& device)
{
    device.channelOpen = false;
    // Window 0 means there is no one to tell. The message is posted, not sent, because g_lock is
    // held here and a window procedure calling back in would wait on it.
    if (device.window)
        PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(device.window)), device.message, 0, kChannelClosed);
}

std::mutex g_lock;
std::map<uint32_t, Device> g_devices;
uint32_t g_lastDevice = 0;

// The pointer is good only while g_lock is held, since closeDevice on another thread may erase the
// entry.
Device* deviceOf(uint32_t number)
{
    auto it = g_devices.find(number);
    return it == g_devices.end() ? nullptr : &it->second;
}

// Moves what the port holds into pending.
bool fill(Device& device)
{
    uint8_t buffer[kPacketSize];
    DWORD read = 0;
    // Zero bytes read still counts as success: pending stays empty and readChannel answers a count
    // of 0.
    if (!ReadFile(device.handle, buffer, sizeof buffer, &read, nullptr)) return false;
    device.pending.insert(device.pending.end(), buffer, buffer + read);
    return true;
}

int openDevice(const Dot4OpenRecord* record, uint32_t* device)
{
    if (!record || !device || record->size != sizeof(Dot4OpenRecord) || !record->devicePath) return kFailure;
    *device = 0;
    // Only port driver devices; the path comes from the registry.
    if (std::strncmp(record->devicePath, "\\\\.\\", 4) != 0) return kFailure;
    HANDLE handle = CreateFileA(
        record->devicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kFailure;
    std::lock_guard<std::mutex> lock(g_lock);
    // Number 0 is never given out and numbers in use are passed over: after 4294967295 the count
    // wraps to 0, becomes 1, and moves on to 2 if 1 is still open.
    do {
        if (++g_lastDevice == 0) g_lastDevice = 1;
    } while (g_devices.count(g_lastDevice));
    g_devices[g_lastDevice].handle = handle;
    *device = g_lastDevice;
    return 0;
}

int closeDevice(uint32_t number)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device) return kFailure;
    CloseHandle(device->handle);
    g_devices.erase(number);
    return 0;
}

// Nothing is asked of the device here; the service name and the sizes wanted are ignored.
int openService(uint32_t number, int, const char*, uint8_t, uint32_t* packetSize, uint32_t, uint32_t, uint8_t* socket)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!deviceOf(number) || !socket) return kFailure;
    if (packetSize) *packetSize = kPacketSize;
    *socket = 1;
    return 0;
}

int openChannel(uint32_t number, uint8_t socket, uint16_t* channel, int, uint32_t window, uint32_t message, int, int)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device || !channel || socket != 1) return kFailure;
    device->channelOpen = true;
    device->window = window;
    device->message = message;
    *channel = 1;
    return 0;
}

int closeChannel(uint32_t number, uint16_t channel)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device || channel != 1) return kFailure;
    device->channelOpen = false;
    return 0;
}

// The socket number is ignored: with one channel per device, releasing the socket closes channel
// 1.
int releaseSocket(uint32_t number, uint8_t) { return closeChannel(number, 1); }

int readChannel(uint32_t number, uint16_t channel, void* buffer, uint32_t length, uint32_t* count, int)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device || !count || channel != 1 || !device->channelOpen) return kFailure;
    *count = 0;
    // The port is read only once pending is used up. With 1024 bytes pending, a read of 100 leaves
    // 924, and a following read of 2000 takes those 924 without touching the port.
    if (device->pending.empty() && !fill(*device)) {
        channelLost(*device);
        return kFailure;
    }
    if (!buffer) {
        *count = static_cast<uint32_t>(device->pending.size());
        return 0;
    }
    uint32_t taken = length < device->pending.size() ? length : static_cast<uint32_t>(device->pending.size());
    std::memcpy(buffer, device->pending.data(), taken);
    device->pending.erase(device->pending.begin(), device->pending.begin() + taken);
    *count = taken;
    return 0;
}

int writeChannel(uint32_t number, uint16_t channel, const void* buffer, uint32_t length, uint32_t* count, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device || !count || !buffer || channel != 1 || !device->channelOpen) return kFailure;
    DWORD written = 0;
    BOOL ok = WriteFile(device->handle, buffer, length, &written, nullptr);
    *count = written;
    if (!ok) channelLost(*device);
    return ok ? 0 : kFailure;
}

int readDeviceId(uint32_t number, char* buffer, uint32_t length, uint32_t* lengthOut, int)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Device* device = deviceOf(number);
    if (!device || !buffer || !lengthOut || length == 0) return kFailure;
    *lengthOut = 0;
    // The first two bytes of the answer are not passed on, and one byte of buffer is kept for the
    // ending null. With length 100, an answer of 101 bytes gives 99 characters and the null; one
    // of 102 is refused.
    std::vector<uint8_t> answer(length + 2);
    DWORD returned = 0;
    if (!DeviceIoControl(device->handle, kDeviceIdControl, nullptr, 0, answer.data(), static_cast<DWORD>(answer.size()),
            &returned, nullptr) ||
        returned <= 2 || returned - 2 >= length)
        return kFailure;
    std::memcpy(buffer, answer.data() + 2, returned - 2);
    buffer[returned - 2] = 0;
    *lengthOut = returned - 2;
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DOT4InitRtlProcs(void** table, uint32_t size, uint32_t* reserved)
{
    // The size counts bytes, so 22 pointers need 176 where a pointer takes 8.
    if (!table || size < kDot4EntryCount * sizeof(void*)) return kFailure;
    // Indexes not set below stay null. The casts drop the signatures, so each function must be
    // kept matching its alias in the header by hand.
    std::memset(table, 0, kDot4EntryCount * sizeof(void*));
    table[eDot4_OpenDevice] = reinterpret_cast<void*>(&openDevice);
    table[eDot4_CloseDevice] = reinterpret_cast<void*>(&closeDevice);
    table[eDot4_OpenService] = reinterpret_cast<void*>(&openService);
    table[eDot4_OpenChannel] = reinterpret_cast<void*>(&openChannel);
    table[eDot4_CloseChannel] = reinterpret_cast<void*>(&closeChannel);
    table[eDot4_ReleaseSocket] = reinterpret_cast<void*>(&releaseSocket);
    table[eDot4_Read] = reinterpret_cast<void*>(&readChannel);
    table[eDot4_Write] = reinterpret_cast<void*>(&writeChannel);
    table[eDot4_ReadDeviceId] = reinterpret_cast<void*>(&readDeviceId);
    if (reserved) *reserved = 0;
    return 0;
}
