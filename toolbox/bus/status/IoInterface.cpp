/*
 * Opens a printer port's driver and carries reads, writes and control requests to it by one of two
 * routes. CreateRaw picks the route from the operating-system kind and the port name, opens it and
 * returns an object that owns the handle until it is destroyed. Both routes let KVIoUtil turn a
 * copy of the port name into a device name, and refuse a result that isPlainDeviceName does not
 * accept. IoInterfaceWdm then talks directly to that device, while IoInterfaceVxd needs a second
 * step that exchanges the port name for a port handle. Requests made before a successful Open
 * return FALSE.
 */
#include "toolbox/bus/status/IoInterface.h"

#include "platform/files/FileHandles.h"
#include "platform/ports/PortDevice.h"
#include "platform/win/Handles.h"
#include "toolbox/bus/status/KVIoUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Trace lines above this level are not written.
constexpr int kTraceThreshold = 0;
constexpr size_t kTraceLineSize = 256;
constexpr uint32_t kDeviceNameSize = 512;

// "\\.\" and one name: port names come from the spooler and must not reach
// another place by a separator or "..".
bool isPlainDeviceName(const char* name)
{
    // The prefix is four characters long, so the name proper starts at offset 4. "\\.\KVProtocol0"
    // passes; the bare prefix, "\\.\a\b" and "\\.\a..b" do not.
    if (std::strncmp(name, "\\\\.\\", 4) != 0) return false;
    const char* device = name + 4;
    return *device && !std::strpbrk(device, "\\/") && !std::strstr(device, "..");
}

}  // namespace

void TraceOut(int level, const char* format, ...)
{
    if (level > kTraceThreshold || !format) return;
    char line[kTraceLineSize];
    va_list arguments;
    va_start(arguments, format);
    // The size passed is 255, so at most 254 characters arrive. That keeps two bytes free for the
    // newline and the terminator added below: with a full line they land at indexes 254 and 255.
    std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    size_t length = std::strlen(line);
    // The test for an empty line comes first because line[length - 1] would otherwise read before
    // the array.
    if (length == 0 || line[length - 1] != '\n') {
        line[length] = '\n';
        line[length + 1] = 0;
    }
    std::fputs(line, stderr);
}

std::unique_ptr<IoInterface> IoInterface::CreateRaw(const char* portName, DWORD access, DWORD shareMode,
    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templateFile)
{
    KVIoUtil util;
    // A null name counts as not LPT here; the Open of the chosen class then refuses it.
    bool lpt = util.IsPortLPT(portName) != 0;
    std::unique_ptr<IoInterface> io;
    // Combinations without a driver leave io null: a port other than LPT on Windows 95 or NT 4,
    // and any port on a kind not listed. Windows 2000 takes the same class for LPT and USB, since
    // only the device name differs.
    switch (util.GetOSKind()) {
    case eOS_Win95:
        if (lpt) io = std::make_unique<IoInterfaceVxd>();
        break;
    case eOS_Win9x:
        if (lpt)
            io = std::make_unique<IoInterfaceVxd>();
        else
            io = std::make_unique<IoInterfaceWdm>();
        break;
    case eOS_NT4:
        if (lpt) io = std::make_unique<IoInterfaceWdm>();
        break;
    case eOS_Win2000:
        io = std::make_unique<IoInterfaceWdm>();
        break;
    default:
        break;
    }
    if (!io) {
        TraceOut(1, "***Failed to Create New IoInterface***");
        return nullptr;
    }
    // A failed Open destroys the object here, so callers get either an opened interface or null.
    if (!io->Open(portName, access, shareMode, security, disposition, flags, templateFile)) return nullptr;
    return io;
}

IoInterfaceWdm::~IoInterfaceWdm()
{
    if (m_device != INVALID_HANDLE_VALUE) CloseHandle(m_device);
}

BOOL IoInterfaceWdm::Open(const char* portName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
    DWORD disposition, DWORD flags, HANDLE templateFile)
{
    m_device = INVALID_HANDLE_VALUE;
    if (!portName) return FALSE;
    char name[kDeviceNameSize] = {};
    // GetProtocolCreateName overwrites its buffer, so it works on a copy. The array starts zeroed
    // and the last byte is left alone, which keeps a name cut at 511 characters terminated.
    std::strncpy(name, portName, sizeof name - 1);
    KVIoUtil util;
    // The check must follow the mapping, because it is the formed device name, not the port name,
    // that reaches CreateFileA.
    if (!util.GetProtocolCreateName(name, sizeof name, 0) || !isPlainDeviceName(name)) return FALSE;
    m_device = CreateFileA(name, access, shareMode, security, disposition, flags, templateFile);
    if (m_device == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***IoInterfaceWdm::Open() CreateFile Failed with Status(%X)***", GetLastError());
        return FALSE;
    }
    return TRUE;
}

BOOL IoInterfaceWdm::Read(void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped)
{
    if (m_device == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***Attempt Read Invalid Object***");
        return FALSE;
    }
    // Only synchronous transfers are accepted, so a non-null overlapped fails before the device is
    // touched. With no overlapped structure ReadFile needs somewhere to store the count, so read
    // must not be null.
    if (overlapped || !ReadFile(m_device, buffer, size, read, nullptr)) {
        TraceOut(1, "***IoInterfaceWdm::Read() Failed***");
        return FALSE;
    }
    return TRUE;
}

BOOL IoInterfaceWdm::Write(const void* buffer, DWORD size, DWORD* written, OVERLAPPED* overlapped)
{
    if (m_device == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***Attempt Write on Invalid Object***");
        return FALSE;
    }
    if (overlapped || !WriteFile(m_device, buffer, size, written, nullptr)) {
        TraceOut(1, "***IoInterfaceWdm::Write() Failed***");
        return FALSE;
    }
    return TRUE;
}

BOOL IoInterfaceWdm::Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
    DWORD* returned, OVERLAPPED* overlapped)
{
    if (m_device == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***Attempt Device Control on Invalid Object***");
        return FALSE;
    }
    // Unlike Read and Write, this hands overlapped on to the driver.
    if (!DeviceIoControl(m_device, code, input, inputSize, output, outputSize, returned, overlapped)) {
        TraceOut(1, "***IoInterfaceWdm::Control() Failed***");
        return FALSE;
    }
    return TRUE;
}

IoInterfaceVxd::~IoInterfaceVxd()
{
    TraceOut(4, "IoInterfaceVxd::~IoInterfaceVxd()");
    if (m_vxd == INVALID_HANDLE_VALUE) return;
    DWORD returned = 0;
    // The port is closed through the device handle, so this must come before CloseHandle. Open
    // leaves m_vxd invalid when the port did not open, and the return above then skips both steps.
    DeviceIoControl(m_vxd, ePortControl_VxdClose, &m_port, sizeof m_port, nullptr, 0, &returned, nullptr);
    CloseHandle(m_vxd);
}

BOOL IoInterfaceVxd::Open(const char* portName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    TraceOut(4, "IoInterfaceVxd::Open() Enter");
    m_vxd = INVALID_HANDLE_VALUE;
    if (!portName) return FALSE;
    char name[kDeviceNameSize] = {};
    std::strncpy(name, portName, sizeof name - 1);
    KVIoUtil util;
    // Flag 0 selects the short form "\\.\KVPIOVXD". The form with a full path contains further
    // backslashes and would be refused by isPlainDeviceName.
    if (!util.GetProtocolCreateName(name, sizeof name, 0) || !isPlainDeviceName(name)) return FALSE;
    TraceOut(2, "Attempting CreateFile() on \"%s\"", name);
    // Of the caller's settings only access is used. FILE_FLAG_DELETE_ON_CLOSE asks Windows 9x to
    // unload a dynamically loaded VxD once its last handle is closed.
    m_vxd = CreateFileA(name, access, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (m_vxd == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***Failed Connect to KVPIOVXD - ErrorStatus(%X)***", GetLastError());
        return FALSE;
    }
    char port[kDeviceNameSize] = {};
    std::strncpy(port, portName, sizeof port - 1);
    size_t length = std::strlen(port);
    // The driver gets the name without its final colon: "LPT1:" becomes "LPT1", length drops from
    // 5 to 4, and five bytes are sent with the terminator.
    if (length > 0 && port[length - 1] == ':') port[--length] = 0;
    TraceOut(2, "Attempting Open on Port \"%s\"", port);
    DWORD returned = 0;
    // A successful call is not enough: the answer must be exactly four bytes and not zero, because
    // Read and Write take a zero m_port to mean that no port is open.
    if (DeviceIoControl(m_vxd, ePortControl_VxdOpen, port, static_cast<DWORD>(length + 1), &m_port, sizeof m_port,
            &returned, nullptr) &&
        returned == sizeof m_port && m_port != 0) {
        TraceOut(2, "Open Success");
        TraceOut(4, "IoInterfaceVxd::Open() Exit");
        return TRUE;
    }
    TraceOut(1, "***Failure to Open Port \"%s\"***", portName);
    // Undoes the first step. With m_vxd invalid again, the destructor sends no close request for a
    // port that never opened.
    CloseHandle(m_vxd);
    m_vxd = INVALID_HANDLE_VALUE;
    m_port = 0;
    TraceOut(4, "IoInterfaceVxd::Open() Exit");
    return FALSE;
}

BOOL IoInterfaceVxd::Read(void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped)
{
    TraceOut(4, "IoInterfaceVxd::Read()");
    if (m_vxd == INVALID_HANDLE_VALUE || m_port == 0) {
        TraceOut(1, "***Attempt Read on Invalid Object***");
        return FALSE;
    }
    return DeviceIoControl(m_vxd, ePortControl_VxdRead, &m_port, sizeof m_port, buffer, size, read, overlapped);
}

BOOL IoInterfaceVxd::Write(const void* buffer, DWORD size, DWORD* written, OVERLAPPED* overlapped)
{
    TraceOut(4, "IoInterfaceVxd::Write()");
    if (m_vxd == INVALID_HANDLE_VALUE || m_port == 0) {
        TraceOut(1, "***Attempt Write on Invalid Object***");
        return FALSE;
    }
    // The driver answers the port handle; the count written is the whole write.
    uint32_t port = 0;
    // The device call needs a place for its own byte count, which here counts the driver's answer
    // and not the data. It is kept apart from written, which may be null.
    DWORD returned = 0;
    if (!DeviceIoControl(m_vxd, ePortControl_VxdWrite, buffer, size, &port, sizeof port, &returned, overlapped))
        return FALSE;
    if (written) *written = size;
    return TRUE;
}

BOOL IoInterfaceVxd::Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
    DWORD* returned, OVERLAPPED* overlapped)
{
    TraceOut(4, "IoInterfaceVxd::Control()");
    if (m_vxd == INVALID_HANDLE_VALUE) {
        TraceOut(1, "***Attempt Device Control on Invalid Object***");
        return FALSE;
    }
    // The port handle stands in for a buffer of four bytes.
    switch (code) {
    case ePortControl_DeviceId:
    case ePortControl_Status:
    case 0x18200C:
    case ePortControl_Reset:
        input = &m_port;
        inputSize = sizeof m_port;
        break;
    case 0x182004:
        output = &m_port;
        outputSize = sizeof m_port;
        break;
    default:
        break;
    }
    if (!DeviceIoControl(m_vxd, code, input, inputSize, output, outputSize, returned, overlapped)) {
        TraceOut(1, "***Failure on Device Control***");
        return FALSE;
    }
    return TRUE;
}
