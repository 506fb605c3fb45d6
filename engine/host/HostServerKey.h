#pragma once
#include "engine/foundation/GServerKey.h"
#include "platform/rw/RWWString.h"

namespace kv::host {

// How this host names a printer to the driver server: the printer, driver
// and port names of one printer. Two keys serve the same driver when their
// driver names are equal.
class HostServerKey final : public GServerKey {
public:
    HostServerKey(const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
        : m_printerName(printerName), m_driverName(driverName), m_portName(portName)
    { }

    int matches(const GServerKey& other) const override;
    int sameDriver(const GServerKey& other) const override;

    const RWWString& printerName() const { return m_printerName; }
    const RWWString& driverName() const { return m_driverName; }
    const RWWString& portName() const { return m_portName; }

private:
    RWWString m_printerName;
    RWWString m_driverName;
    RWWString m_portName;
};

}  // namespace kv::host
