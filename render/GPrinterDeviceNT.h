#pragma once
#include "render/GDeviceNT.h"

// The device the platform services make for a device key: a device of one
// spooler printer and one physical device of the graphics engine. It asks
// the engine whether the job was cancelled, names the printer's data file
// and gives the driver server its key.
class GPrinterDeviceNT : public GDeviceNT {
public:
    GPrinterDeviceNT(
        HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName, HDEV hdev);

    // The job's abort flag when set; else, once a page surface is known,
    // whether the spooler or the user cancelled the job (EngCheckAbort).
    int32_t isAborted() const override;
    // EngGetPrinterDataFileName for the device.
    RWWString& printerDataFileName(RWWString& name) override;
    // A new key with the printer handle, names and device handle; the
    // caller owns it. None when memory runs out.
    [[nodiscard]] GServerKey* key() override;
    // Also takes the key's device handle.
    void invalidate(const GServerKey* key) override;
};
