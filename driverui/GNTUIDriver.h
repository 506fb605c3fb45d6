#pragma once
#include "driverui/GNTDriver.h"
#include "engine/driver/GUIDriver.h"

// The printer part of the per-printer driver object: the spooler handle the
// caller gave, and a second handle of the same printer opened with all
// access for the writes the first may not make. While write mode is on, the
// second handle is the one in use; it can be on only while that handle is
// open.
class GNTUIDriver : public GNTDriver, public GUIDriver {
public:
    // The handle is the caller's and stays theirs; the names become the
    // driver's; the application flags are read last.
    GNTUIDriver(
        HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName);
    // Closes an open write handle.
    ~GNTUIDriver() override;

    // The write handle while write mode is on, else the caller's handle.
    HANDLE printerHandle() override;
    // Adds the driver's forms to the spooler's forms database: not offered
    // yet (0).
    virtual int installForms();
    // Answers a capability query: not offered yet (-1).
    virtual int32_t deviceCapabilities(
        HANDLE printer, const char16_t* deviceName, int16_t index, void* output, const DEVMODEW* devmode);
    // Opens the write handle (closing one already open): 1, or 0 with none.
    virtual int openPrinterForWrite();
    // Closes the write handle and leaves write mode: 1.
    virtual int closePrinter();
    // Write mode becomes `mode` == 1; never on without a write handle.
    virtual void setWriteMode(int mode);
    // Writes "RegWriteTest" = 1 through the handle in use, else through a new
    // write handle with write mode on, which then stays on: 1 when a write
    // succeeded.
    virtual int probeWriteAccess();
    // Makes the DEVMODE object's image the printer's default DEVMODE: the
    // spooler's answer, or 0 without a DEVMODE object or printer handle.
    virtual int storePrinterDevMode();

    int writeMode() const { return m_writeMode; }
    HANDLE writeHandle() const { return m_writeHandle; }

    // GDriver
    // The engine's invalidation, then the key's handle and names, then the
    // application flags again. An open write handle is closed: it is the
    // previous printer's.
    void invalidate(const GServerKey* key) override;
    // A new key with this driver's handle and names; the caller's.
    [[nodiscard]] GServerKey* key() override;
    // The engine's query; when it answered, the UI plug-ins of the device
    // model then take what the printer reported into the working settings
    // (made first when there are none): 1 when a plug-in answered non-zero,
    // else the engine's answer.
    uint16_t queryDeviceConfiguration() override;

protected:
    // Puts `handle` in place of the handle given at construction (which
    // stays its owner's) and answers that handle.
    HANDLE replacePrinterHandle(HANDLE handle)
    {
        const HANDLE given = m_printerHandle;
        m_printerHandle = handle;
        return given;
    }

private:
    HANDLE m_printerHandle;
    HANDLE m_writeHandle = nullptr;
    int m_writeMode = 0;
};
