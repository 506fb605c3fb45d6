#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/status/CPMLMechanism.h"

#include <memory>
#include <mutex>

class IoInterface;

// PML over a raw parallel or USB port, through the port's I/O interface.
// Requests use the interface on the bus manager's worker while discovery and
// the device-ID query use it on the caller's thread, so every use holds the
// mechanism's I/O lock; a broken interface is replaced under it.
class KVBUS_API CLocalPMLMechanism : public CPMLMechanism {
public:
    // Opens the port; without an interface every transport operation fails
    // until a request opens it again.
    explicit CLocalPMLMechanism(const char* portName);
    CLocalPMLMechanism(const char* portName, CBusClock& clock);
    ~CLocalPMLMechanism() override;

    // Only in link state 4: the ID that the port driver reads, without its
    // 2-byte length.
    int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName) override;
    // Refreshes the link state; sends the reset control outside states 0 and 4.
    int ResetIO() override;
    // With wait, a port that answers with no bytes is asked again every
    // 10 ms until the read deadline.
    int Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait) override;
    int Write(const uint8_t* buffer, uint32_t size, uint32_t* length) override;

    bool HasInterface() const;

protected:
    // Opens the port again (a printer that was restarted, or switched on
    // after the mechanism was made) and refreshes the link state.
    bool Reopen() override;

private:
    uint32_t QueryPortStatus();
    uint32_t RefreshState();

    mutable std::mutex m_ioLock;
    std::unique_ptr<IoInterface> m_io;
};
