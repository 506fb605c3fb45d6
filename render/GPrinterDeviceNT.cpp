/*
 * Adds the graphics engine's device handle to GDeviceNT. The handle given at construction serves
 * the data-file lookup and goes into each key made here, until invalidate replaces it with the one
 * from another device key.
 */
#include "render/GPrinterDeviceNT.h"

#include "render/GDeviceKeyNT.h"

#include <new>

GPrinterDeviceNT::GPrinterDeviceNT(
    HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName, HDEV hdev)
    : GDeviceNT(printer, deviceName, driverName, portName)
{
    m_hdev = hdev;
}

int32_t GPrinterDeviceNT::isAborted() const
{
    // The base's answer is returned with its own value; the engine is asked only when that is
    // zero.
    if (const int32_t aborted = GDeviceNT::isAborted()) return aborted;
    return pageSurface() != nullptr && EngCheckAbort(pageSurface()) ? 1 : 0;
}

RWWString& GPrinterDeviceNT::printerDataFileName(RWWString& name)
{
    const LPWSTR file = EngGetPrinterDataFileName(m_hdev);
    return name = file != nullptr ? RWWString(file) : RWWString();
}

GServerKey* GPrinterDeviceNT::key()
{
    return new (std::nothrow) GDeviceKeyNT(m_printer, printerName(), driverName(), portName(), m_hdev);
}

void GPrinterDeviceNT::invalidate(const GServerKey* key)
{
    GDeviceNT::invalidate(key);
    // A key of another type leaves the present handle in place.
    if (const auto* device = dynamic_cast<const GDeviceKeyNT*>(key)) m_hdev = device->hdev();
}
