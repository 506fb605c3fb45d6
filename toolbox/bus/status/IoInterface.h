#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>

struct OVERLAPPED;

// Port driver controls; the same codes reach the protocol driver and the
// Windows 9x port driver.
enum PortControl : DWORD {
    ePortControl_DeviceId = 0x182000,  // out: the IEEE 1284 device ID after a 2-byte length
    ePortControl_Status = 0x182008,    // out: 1 byte, the link level plus 1 (1 to 4)
    ePortControl_Reset = 0x182010,     // out: 1 byte, 1 for success
    ePortControl_Version = 0x182014,   // out: two 16-bit numbers
    // The 9x port driver's own controls, by port handle.
    ePortControl_VxdOpen = 0x182028,   // in: the port name and its zero byte; out: the 4-byte port handle
    ePortControl_VxdClose = 0x18202C,  // in: the port handle
    ePortControl_VxdRead = 0x182030,   // in: the port handle; out: the data
    ePortControl_VxdWrite = 0x182034,  // in: the data; out: the port handle
};

// Raw I/O on a printer port through its port driver. Used by one thread at
// a time. Every operation answers non-zero for success.
class IoInterface {
public:
    virtual ~IoInterface() = default;
    virtual BOOL Read(void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped) = 0;
    virtual BOOL Write(const void* buffer, DWORD size, DWORD* written, OVERLAPPED* overlapped) = 0;
    virtual BOOL Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
        DWORD* returned, OVERLAPPED* overlapped) = 0;
    virtual BOOL Open(const char* portName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
        DWORD disposition, DWORD flags, HANDLE templateFile) = 0;

    // The interface for the port by the operating-system kind and the port
    // (LPT or USB), opened; null when there is none or it does not open.
    static std::unique_ptr<IoInterface> CreateRaw(const char* portName, DWORD access, DWORD shareMode,
        LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templateFile);
};

// The protocol driver's device, opened by the name KVIoUtil forms.
class IoInterfaceWdm final : public IoInterface {
public:
    ~IoInterfaceWdm() override;
    BOOL Read(void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped) override;
    BOOL Write(const void* buffer, DWORD size, DWORD* written, OVERLAPPED* overlapped) override;
    BOOL Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned,
        OVERLAPPED* overlapped) override;
    BOOL Open(const char* portName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
        DWORD flags, HANDLE templateFile) override;

private:
    HANDLE m_device = INVALID_HANDLE_VALUE;
};

// The Windows 9x port driver KVPIOVXD: one device for every port, which
// opens a port by name and answers a port handle that every later request
// carries in place of a buffer.
class IoInterfaceVxd final : public IoInterface {
public:
    ~IoInterfaceVxd() override;
    BOOL Read(void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped) override;
    BOOL Write(const void* buffer, DWORD size, DWORD* written, OVERLAPPED* overlapped) override;
    BOOL Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned,
        OVERLAPPED* overlapped) override;
    BOOL Open(const char* portName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
        DWORD flags, HANDLE templateFile) override;

private:
    HANDLE m_vxd = INVALID_HANDLE_VALUE;
    uint32_t m_port = 0;
};

// Writes one trace line (level 1 failures, 2 details, 4 entry and exit) when
// its level is not above the trace threshold, which is 0.
void TraceOut(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
