#pragma once
#include "engine/foundation/GServerKey.h"
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

// The key by which the driver server finds the per-printer driver object:
// the spooler handle the caller holds (or none) and the printer's printer,
// driver and port names as the spooler reports them. Keys of two printers of
// one driver differ but serve the same driver.
class GPrinterKey final : public GServerKey {
public:
    GPrinterKey() = default;
    // From the caller's handle, or from the printer's name when there is
    // none: the names come from the spooler (its printer name wins over the
    // one given). A key made from a name keeps no handle; without an answer
    // from the spooler it keeps what it was given.
    GPrinterKey(HANDLE handle, const RWWString& name);
    GPrinterKey(HANDLE handle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName);

    // The same handle and the same three names, compared exactly.
    int matches(const GServerKey& other) const override;
    // The same driver name.
    int sameDriver(const GServerKey& other) const override;

    HANDLE handle() const { return m_handle; }
    const RWWString& printerName() const { return m_printerName; }
    const RWWString& driverName() const { return m_driverName; }
    const RWWString& portName() const { return m_portName; }

private:
    HANDLE m_handle = nullptr;  // borrowed from the caller
    RWWString m_printerName;
    RWWString m_driverName;
    RWWString m_portName;
};
