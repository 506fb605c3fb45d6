#pragma once
#include "toolbox/bus/status/CPMLMechanism.h"

#include "platform/ui/WinUser.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The binding of the DOT4 runtime KVDOT4RT: its table of entry points, filled
// by the library's initialisation entry.
class CDot4Runtime {
public:
    static constexpr size_t kEntryCount = 22;

    CDot4Runtime();
    ~CDot4Runtime();
    CDot4Runtime(const CDot4Runtime&) = delete;
    CDot4Runtime& operator=(const CDot4Runtime&) = delete;

    // The library loaded and every entry the mechanism calls is present.
    bool IsValid() const;
    template <typename F>
    F Entry(size_t index) const
    {
        return reinterpret_cast<F>(m_table[index]);
    }

private:
    HMODULE m_module = nullptr;
    void* m_table[kEntryCount] = {};
};

// The device path of the DOT4 port (such as DOT4_001) from the device setup
// library's USB printing interfaces: the interface whose "Base Name" and
// three-digit "Port Number" spell the port name. Empty when none does.
std::string FindDot4DevicePath(const char* portName);

// PML over the service channel of an IEEE 1284.4 device. Requests use the
// device on the bus manager's worker while the device-ID query uses it on the
// caller's thread, so every use holds the mechanism's device lock.
class CDot4PMLMechanism : public CPMLMechanism {
public:
    // Binds the runtime and opens the device and its channel; the link state
    // is 4 when that succeeded.
    explicit CDot4PMLMechanism(const char* portName);
    CDot4PMLMechanism(const char* portName, CBusClock& clock);
    ~CDot4PMLMechanism() override;

    int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName) override;
    int ResetIO() override { return 0; }
    // Reads what waits, as long as room remains; with wait, asks up to ten
    // times 100 ms apart while nothing came.
    int Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait) override;
    int Write(const uint8_t* buffer, uint32_t size, uint32_t* length) override;

    // A notification from the runtime (message 0x501 to the mechanism's
    // hidden window, which belongs to the constructing thread and hears it
    // when that thread dispatches messages): codes 259 and 261 in the low 16
    // bits of lParam mean the channel closed.
    void OnChannelNotification(uintptr_t lParam);
    HWND NotificationWindow() const { return m_window; }

protected:
    // Closes the device and opens it and its channel again (a device that
    // went away and came back).
    bool Reopen() override;

private:
    bool OpenDevice();
    void CloseDevice();

    std::recursive_mutex m_deviceLock;
    std::unique_ptr<CDot4Runtime> m_runtime;
    uint16_t m_channel = 0;
    uint8_t m_mode = 0;
    uint8_t m_socket = 0;
    uint32_t m_device = 0;
    HWND m_window = nullptr;
};
