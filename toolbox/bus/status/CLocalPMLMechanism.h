#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/status/CPMLMechanism.h"

#include <memory>

class IoInterface;

// PML over a raw parallel or USB port, through the port's I/O interface.
class KVBUS_API CLocalPMLMechanism : public CPMLMechanism {
public:
    // Opens the port; without an interface every transport operation fails.
    explicit CLocalPMLMechanism(const char* portName);
    ~CLocalPMLMechanism() override;

    // Only in link state 4: the ID that the port driver reads, without its
    // 2-byte length.
    int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName) override;
    // Refreshes the link state; sends the reset control outside states 0 and 4.
    int ResetIO() override;
    int Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait) override;
    int Write(const uint8_t* buffer, uint32_t size, uint32_t* length) override;

    bool HasInterface() const { return m_io != nullptr; }

private:
    uint32_t QueryPortStatus();
    uint32_t RefreshState();

    std::unique_ptr<IoInterface> m_io;
};
