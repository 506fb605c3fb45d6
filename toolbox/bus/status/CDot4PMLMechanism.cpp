/*
 * Talks to a USB printer over a DOT4 channel through a runtime library loaded on demand. The
 * constructor loads the runtime, creates a hidden window for channel notifications and opens the
 * device, whose path is found by matching the port name against the USB printing interfaces
 * present. Read, Write and GetDeviceID work on the handles this leaves, and refuse when the ones
 * they need are zero. A notification that the channel is gone zeroes only the channel; Reopen then
 * closes what remains and starts again. The device lock guards this state, as notifications and
 * callers may come on different threads.
 */
#include "toolbox/bus/status/CDot4PMLMechanism.h"

#include "platform/dot4/Dot4Runtime.h"
#include "platform/modules/Modules.h"
#include "platform/setupapi/SetupApi.h"
#include "platform/ui/WinUser.h"
#include "toolbox/bus/BusEnums.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kChannelMessage = 0x501;
constexpr uint32_t kPacketSize = 1024;
constexpr uint32_t kWriteTimeoutMs = 100000;
constexpr int kReadTries = 10;
constexpr CBusClock::Duration kDot4ReadRetryDelay(100);
constexpr size_t kMaxDevicePath = 255;
constexpr const char* kWindowClass = "Dot4ClientWindow_WndClass";
constexpr uint16_t kCodeChannelClosed = 259;
constexpr uint16_t kCodeChannelLost = 261;

// The notification window: its user data is the mechanism it tells.
LRESULT dot4WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The creation parameter is the mechanism passed to CreateWindowExA. It is stored here so that
    // later messages can find it; any return but -1 lets the creation go on.
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 1;
    }
    if (message == kChannelMessage) {
        // The user data is null once the destructor has cleared it; the message then falls through
        // to the default procedure.
        if (auto* mechanism = reinterpret_cast<CDot4PMLMechanism*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
            mechanism->OnChannelNotification(static_cast<uintptr_t>(lParam));
            return 1;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND createNotificationWindow(CDot4PMLMechanism* mechanism)
{
    // The class is registered under the module that contains the window procedure, which need not
    // be the program's executable.
    HINSTANCE instance = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&dot4WindowProc));
    WNDCLASSA windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = dot4WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // Registered once per process; later mechanisms find it registered.
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kWindowClass, "", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, nullptr, nullptr, instance, mechanism);
}

// The USB printing device interface class.
constexpr GUID kUsbPrintClass = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// The binding of the device setup library.
class CSetupDiFunctions {
public:
    CSetupDiFunctions() : m_module(LoadLibraryA("setupapi"))
    {
        // Without the library the pointers stay null and IsValid answers false.
        if (!m_module) return;
        getClassDevs = bind<PFN_SetupDiGetClassDevsA>("SetupDiGetClassDevsA");
        enumInterfaces = bind<PFN_SetupDiEnumDeviceInterfaces>("SetupDiEnumDeviceInterfaces");
        getDetail = bind<PFN_SetupDiGetDeviceInterfaceDetailA>("SetupDiGetDeviceInterfaceDetailA");
        destroyList = bind<PFN_SetupDiDestroyDeviceInfoList>("SetupDiDestroyDeviceInfoList");
        openKey = bind<PFN_SetupDiOpenDeviceInterfaceRegKey>("SetupDiOpenDeviceInterfaceRegKey");
    }
    ~CSetupDiFunctions()
    {
        if (m_module) FreeLibrary(m_module);
    }
    CSetupDiFunctions(const CSetupDiFunctions&) = delete;
    CSetupDiFunctions& operator=(const CSetupDiFunctions&) = delete;

    bool IsValid() const { return m_module && getClassDevs && enumInterfaces && getDetail && destroyList && openKey; }

    PFN_SetupDiGetClassDevsA getClassDevs = nullptr;
    PFN_SetupDiEnumDeviceInterfaces enumInterfaces = nullptr;
    PFN_SetupDiGetDeviceInterfaceDetailA getDetail = nullptr;
    PFN_SetupDiDestroyDeviceInfoList destroyList = nullptr;
    PFN_SetupDiOpenDeviceInterfaceRegKey openKey = nullptr;

private:
    template <typename F>
    F bind(const char* name)
    {
        return reinterpret_cast<F>(GetProcAddress(m_module, name));
    }

    HMODULE m_module;
};

// "Base Name" and "Port Number" of an interface's key give its port name.
std::string portNameOf(HKEY key)
{
    char base[80] = {};
    // One byte less than the buffer is offered, so a value stored without a terminator still ends
    // in the zero already there.
    DWORD length = sizeof base - 1;
    DWORD type = 0;
    DWORD number = 0;
    DWORD numberLength = sizeof number;
    if (RegQueryValueExA(key, "Base Name", nullptr, &type, reinterpret_cast<BYTE*>(base), &length) != ERROR_SUCCESS ||
        type != REG_SZ || !base[0] ||
        RegQueryValueExA(key, "Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &numberLength) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return {};
    char name[96];
    // The number is padded to three digits: base "USB" and number 1 give "USB001". The longest
    // result, 79 characters, ten digits and the terminator, takes 90 bytes and fits.
    std::snprintf(name, sizeof name, "%s%03u", base, number);
    return name;
}

bool equalsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

CDot4Runtime::CDot4Runtime() : m_module(LoadLibraryA("KVDOT4RT"))
{
    if (!m_module) return;
    auto init = reinterpret_cast<Dot4InitRtlProcs>(GetProcAddress(m_module, "DOT4InitRtlProcs"));
    uint32_t reserved = 0;
    if (init) init(m_table, sizeof m_table, &reserved);
}

CDot4Runtime::~CDot4Runtime()
{
    if (m_module) FreeLibrary(m_module);
}

// Asks for each entry this mechanism calls, so that the other methods can use the table without
// testing single entries.
bool CDot4Runtime::IsValid() const
{
    if (!m_module) return false;
    for (size_t index : {eDot4_OpenDevice, eDot4_CloseDevice, eDot4_OpenService, eDot4_OpenChannel, eDot4_CloseChannel,
             eDot4_ReleaseSocket, eDot4_Read, eDot4_Write, eDot4_ReadDeviceId})
        if (!m_table[index]) return false;
    return true;
}

std::string FindDot4DevicePath(const char* portName)
{
    if (!portName) return {};
    CSetupDiFunctions setup;
    if (!setup.IsValid()) return {};
    HDEVINFO set = setup.getClassDevs(&kUsbPrintClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_DEVINFO_HANDLE) return {};
    std::string path;
    // Walks the interfaces by index until the enumeration ends or the port is matched. An
    // interface whose key cannot be opened or gives no port name is passed over.
    for (DWORD index = 0; path.empty(); ++index) {
        SP_DEVICE_INTERFACE_DATA data {};
        data.cbSize = sizeof data;
        if (!setup.enumInterfaces(set, nullptr, &kUsbPrintClass, index, &data)) break;
        HKEY key = setup.openKey(set, &data, 0, KEY_READ);
        // The registry key function reports failure by INVALID_HANDLE_VALUE, not by null.
        if (key == reinterpret_cast<HKEY>(static_cast<intptr_t>(-1))) continue;
        std::string name = portNameOf(key);
        RegCloseKey(key);
        if (name.empty() || !equalsNoCase(name, portName)) continue;
        DWORD needed = 0;
        // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
        // giving the size to allocate. Any other outcome ends the search with an empty path.
        if (setup.getDetail(set, &data, nullptr, 0, &needed, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
            needed < kDeviceInterfaceDetailSize)
            break;
        std::vector<uint8_t> block(needed, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        // The setup library wants the size of the structure's fixed part here, not that of the
        // whole block with the path.
        detail->cbSize = kDeviceInterfaceDetailSize;
        if (setup.getDetail(set, &data, detail, needed, nullptr, nullptr))
            path.assign(detail->DevicePath, strnlen(detail->DevicePath, kMaxDevicePath));
        // The port has been matched, so the search ends whether or not its path could be read; the
        // loop is left by break so that the device list is still released.
        break;
    }
    setup.destroyList(set);
    return path;
}

CDot4PMLMechanism::CDot4PMLMechanism(const char* portName) : CDot4PMLMechanism(portName, CBusClock::Steady()) { }

CDot4PMLMechanism::CDot4PMLMechanism(const char* portName, CBusClock& clock) : CPMLMechanism(portName, clock)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    m_runtime = std::make_unique<CDot4Runtime>();
    if (!m_runtime->IsValid()) {
        // A runtime lacking entries is dropped, so the other methods need only test the pointer.
        m_runtime.reset();
        return;
    }
    // The window comes before the device because opening the channel passes its handle to the
    // runtime. When only the device fails to open, runtime and window are kept and Reopen can try
    // again.
    m_window = createNotificationWindow(this);
    if (m_window && OpenDevice()) m_linkState = eBidi_Level_Full;
}

CDot4PMLMechanism::~CDot4PMLMechanism()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    // Closed first, while the runtime is still loaded and the window the channel notifies still
    // exists.
    CloseDevice();
    if (m_window) {
        // A notification still queued for the window must not reach this object.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

// Expects the device lock held and both runtime and window present. It opens device, service and
// channel in that order, each needing the handle from the one before. A failure after the device
// was opened leaves m_device set, which lets a later CloseDevice release it.
bool CDot4PMLMechanism::OpenDevice()
{
    std::string path = FindDot4DevicePath(GetName());
    if (path.empty()) return false;
    Dot4OpenRecord record;
    // The record only points into path, which therefore has to live until the open call returns.
    record.devicePath = path.c_str();
    uint32_t device = 0;
    if (m_runtime->Entry<Dot4OpenDevice>(eDot4_OpenDevice)(&record, &device) != 0 || device == 0) return false;
    m_device = device;
    m_mode = 2;
    m_socket = 0;
    uint32_t packetSize = kPacketSize;
    uint16_t channel = 0;
    // The channel is tried only when the service gave a socket. It is told the window and message
    // by which to report, which is how its notifications reach dot4WindowProc.
    if (m_runtime->Entry<Dot4OpenService>(eDot4_OpenService)(
            m_device, 1, "", m_mode, &packetSize, kPacketSize, kPacketSize, &m_socket) != 0 ||
        m_runtime->Entry<Dot4OpenChannel>(eDot4_OpenChannel)(m_device, m_socket, &channel, 0,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_window)), kChannelMessage, 1, 0) != 0) {
        m_channel = 0;
        return false;
    }
    m_channel = channel;
    return true;
}

bool CDot4PMLMechanism::Reopen()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    // With no runtime or no window there is nothing to open with, and the link state is left as it
    // was.
    if (!m_runtime || !m_window) return false;
    CloseDevice();
    const bool opened = OpenDevice();
    m_linkState = opened ? eBidi_Level_Full : eBidi_Level_Unknown;
    return opened;
}

// Undoes OpenDevice in reverse order, with the device lock held by the caller. The channel is
// skipped when it was never opened or a notification has already reported it gone. Zeroing the
// handles makes a second call do nothing.
void CDot4PMLMechanism::CloseDevice()
{
    if (!m_runtime || !m_device) return;
    if (m_channel) m_runtime->Entry<Dot4CloseChannel>(eDot4_CloseChannel)(m_device, m_channel);
    m_runtime->Entry<Dot4ReleaseSocket>(eDot4_ReleaseSocket)(m_device, m_socket);
    m_runtime->Entry<Dot4CloseDevice>(eDot4_CloseDevice)(m_device);
    m_device = 0;
    m_channel = 0;
    m_socket = 0;
}

void CDot4PMLMechanism::OnChannelNotification(uintptr_t lParam)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    // The code is the low 16 bits of the parameter, and the rest is ignored: 0x00030103 gives
    // 0x0103, which is 259, channel closed.
    uint16_t code = static_cast<uint16_t>(lParam);
    // Zeroing the channel makes Read and Write refuse until Reopen succeeds. Device and socket
    // stay set, so CloseDevice can still release them.
    if (code == kCodeChannelClosed || code == kCodeChannelLost) m_channel = 0;
}

int CDot4PMLMechanism::GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char*)
{
    if (!buffer || !length || size == 0) return 0;
    std::memset(buffer, 0, size);
    *length = 0;
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (!m_runtime || !m_device) return 0;
    m_runtime->Entry<Dot4ReadDeviceId>(eDot4_ReadDeviceId)(m_device, buffer, size, length, 1);
    // Success is judged by the length the runtime reports, not by its return code. Only the device
    // is needed, so this works with the channel gone.
    return *length != 0 ? 1 : 0;
}

// Takes what is waiting, up to size bytes, without blocking in the runtime. With wait, an empty
// pass is followed by a pause and another try, for at most ten passes; the first bytes end the
// waiting. Finding nothing is still a success, with length 0.
int CDot4PMLMechanism::Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait)
{
    if (!buffer || !length) return 0;
    *length = 0;
    uint32_t remaining = size;
    int tries = 0;
    bool succeeded = true;
    do {
        {
            // Locked for one pass only, so that notifications and writes can get in during the
            // pause. The handles may have changed by then, hence the test on each pass.
            std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
            if (!m_runtime || !m_device || !m_channel) return 0;
            auto read = m_runtime->Entry<Dot4Read>(eDot4_Read);
            while (remaining > 0) {
                uint32_t waiting = 0;
                // A read without a buffer only asks how much is waiting. With room for 100 bytes,
                // 60 waiting and then 30 more, two rounds bring length to 90 and a third finds
                // nothing and stops.
                succeeded = read(m_device, m_channel, nullptr, 0, &waiting, 0) == 0;
                if (!succeeded || waiting == 0) break;
                uint32_t count = 0;
                succeeded = read(m_device, m_channel, buffer + *length, remaining, &count, 0) == 0;
                if (!succeeded || count == 0) break;
                *length += count;
                remaining -= count;
            }
        }
        if (succeeded && wait && *length == 0) {
            Pause(Clock().Now() + kDot4ReadRetryDelay);
            ++tries;
        }
    } while (succeeded && wait && tries < kReadTries && *length == 0);
    // A failure after some bytes had arrived also gives 0, while length still counts the bytes
    // placed in the buffer.
    return succeeded ? 1 : 0;
}

int CDot4PMLMechanism::Write(const uint8_t* buffer, uint32_t size, uint32_t* length)
{
    if (!buffer || !length) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (!m_runtime || !m_device || !m_channel) return 0;
    *length = 0;
    int result = m_runtime->Entry<Dot4Write>(eDot4_Write)(m_device, m_channel, buffer, size, length, kWriteTimeoutMs);
    // A partial write counts as a failure; length then tells how much the runtime reported as
    // written.
    return result == 0 && *length == size ? 1 : 0;
}
