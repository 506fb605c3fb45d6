/*
 * Fills in a printer's identity from the spooler and compares it with other keys. The constructor
 * that is given no driver or port name asks the spooler once, or twice when the record outgrows
 * the first buffer, and takes the names from the record. Comparison goes by the other key's
 * run-time class, so a key of an unrelated class answers 0, and the device key adds its handle to
 * the printer comparison.
 */
#include "render/GDeviceKeyNT.h"

#include "platform/spooler/Winspool.h"

#include <vector>

GPrinterKeyNT::GPrinterKeyNT(HANDLE printer, const RWWString& deviceName) : m_printer(printer), m_deviceName(deviceName)
{
    if (printer == nullptr) return;
    // The record and the strings it points to, aligned for the record: in one
    // call when it fits a buffer of the usual size, else in one of the size
    // the spooler asks for.
    constexpr DWORD kUsualBytes = 8192;
    DWORD needed = 0;
    std::vector<uint64_t> buffer(kUsualBytes / sizeof(uint64_t));
    if (!EngGetPrinter(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), kUsualBytes, &needed)) {
        if (EngGetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= kUsualBytes) return;
        // Rounded up to whole 8-byte elements: 8193 bytes needed give 1025 elements, which hold
        // 8200 bytes.
        buffer.assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        if (!EngGetPrinter(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) return;
    }
    // A count smaller than the fixed record means its pointers cannot be read, so the names stay
    // as they are.
    if (needed < sizeof(PRINTER_INFO_2W)) return;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (info->pPrinterName != nullptr) {
        const RWWString name(info->pPrinterName);
        if (m_deviceName.length() == 0 || m_deviceName.str() != name.str()) m_deviceName = name;
    }
    m_driverName = info->pDriverName != nullptr ? RWWString(info->pDriverName) : RWWString();
    m_portName = info->pPortName != nullptr ? RWWString(info->pPortName) : RWWString();
}

GPrinterKeyNT::GPrinterKeyNT(
    HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName)
    : m_printer(printer), m_deviceName(deviceName), m_driverName(driverName), m_portName(portName)
{ }

int GPrinterKeyNT::matches(const GServerKey& other) const
{
    const auto* key = dynamic_cast<const GPrinterKeyNT*>(&other);
    return key != nullptr && key->m_printer == m_printer && key->m_deviceName.str() == m_deviceName.str() &&
            key->m_driverName.str() == m_driverName.str() && key->m_portName.str() == m_portName.str()
        ? 1
        : 0;
}

int GPrinterKeyNT::sameDriver(const GServerKey& other) const
{
    const auto* key = dynamic_cast<const GPrinterKeyNT*>(&other);
    return key != nullptr && key->m_driverName.str() == m_driverName.str() ? 1 : 0;
}

int GDeviceKeyNT::matches(const GServerKey& other) const
{
    const auto* key = dynamic_cast<const GDeviceKeyNT*>(&other);
    // The base comparison is named by its class: an unqualified call would be virtual and enter
    // this override again without end.
    return key != nullptr && key->m_hdev == m_hdev && GPrinterKeyNT::matches(other) == 1 ? 1 : 0;
}
