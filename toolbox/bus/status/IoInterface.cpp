#include "toolbox/bus/status/IoInterface.h"

#include "platform/files/FileHandles.h"
#include "platform/files/PortDevice.h"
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
    std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    size_t length = std::strlen(line);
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
    bool lpt = util.IsPortLPT(portName) != 0;
    std::unique_ptr<IoInterface> io;
    switch (util.GetOSKind()) {
    case eOS_Win9x:
        if (!lpt) io = std::make_unique<IoInterfaceWdm>();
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
    std::strncpy(name, portName, sizeof name - 1);
    KVIoUtil util;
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
    if (!DeviceIoControl(m_device, code, input, inputSize, output, outputSize, returned, overlapped)) {
        TraceOut(1, "***IoInterfaceWdm::Control() Failed***");
        return FALSE;
    }
    return TRUE;
}
