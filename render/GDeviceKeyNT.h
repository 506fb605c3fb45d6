#pragma once
#include "engine/foundation/GServerKey.h"
#include "platform/gdi/Winddi.h"
#include "platform/rw/RWWString.h"

// The key by which the driver server tells the rendering driver's devices
// apart: the spooler printer handle and the printer's device, driver and
// port names. Two keys match when all four are equal (names compared exactly,
// as UTF-16); the driver server lets its cached device serve any key of the
// same driver name.
class GPrinterKeyNT : public GServerKey {
public:
    GPrinterKeyNT() = default;
    // Takes the driver and port names, and the printer's own name in place
    // of an empty or different device name, from the spooler's record of
    // the printer (EngGetPrinter level 2); without one the names stay as
    // given and empty.
    GPrinterKeyNT(HANDLE printer, const RWWString& deviceName);
    GPrinterKeyNT(HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName);

    int matches(const GServerKey& other) const override;
    int sameDriver(const GServerKey& other) const override;

    HANDLE printerHandle() const { return m_printer; }
    const RWWString& deviceName() const { return m_deviceName; }
    const RWWString& driverName() const { return m_driverName; }
    const RWWString& portName() const { return m_portName; }

private:
    HANDLE m_printer = nullptr;
    RWWString m_deviceName;
    RWWString m_driverName;
    RWWString m_portName;
};

// A printer key of one physical device of the graphics engine: matching
// also needs the same device handle.
class GDeviceKeyNT final : public GPrinterKeyNT {
public:
    GDeviceKeyNT() = default;
    GDeviceKeyNT(HANDLE printer, const RWWString& deviceName, HDEV hdev)
        : GPrinterKeyNT(printer, deviceName), m_hdev(hdev)
    { }
    GDeviceKeyNT(
        HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName, HDEV hdev)
        : GPrinterKeyNT(printer, deviceName, driverName, portName), m_hdev(hdev)
    { }

    int matches(const GServerKey& other) const override;

    HDEV hdev() const { return m_hdev; }

private:
    HDEV m_hdev = nullptr;
};
