/*
 * Identifies a printer to the driver server by handle and names. The first constructor asks the
 * spooler for the names, through the caller's handle or one it opens briefly itself. Full matching
 * and driver matching then compare the stored values without asking again.
 */
#include "driverui/GPrinterKey.h"

#include "driverui/SpoolerQueries.h"
#include "platform/spooler/Winspool.h"

#include <string>

GPrinterKey::GPrinterKey(HANDLE handle, const RWWString& name) : m_handle(handle), m_printerName(name)
{
    HANDLE opened = nullptr;
    if (m_handle == nullptr) {
        std::u16string printer = name.str();
        if (!OpenPrinterW(printer.data(), &opened, nullptr)) opened = nullptr;
    }
    const HANDLE asked = m_handle ? m_handle : opened;
    // A name the spooler leaves null does not overwrite the member.
    if (const auto info = SpoolerQueries::printerInfo(asked)) {
        if (info->pPrinterName) m_printerName = RWWString(info->pPrinterName);
        if (info->pDriverName) m_driverName = RWWString(info->pDriverName);
        if (info->pPortName) m_portName = RWWString(info->pPortName);
    }
    // Closes only the handle opened here; the caller's stays open.
    if (opened) ClosePrinter(opened);
}

GPrinterKey::GPrinterKey(
    HANDLE handle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
    : m_handle(handle), m_printerName(printerName), m_driverName(driverName), m_portName(portName)
{ }

// A key made from a handle does not match one made from the same printer's name, whose handle is
// null.
int GPrinterKey::matches(const GServerKey& other) const
{
    const auto* that = dynamic_cast<const GPrinterKey*>(&other);
    return that && that->m_handle == m_handle && that->m_printerName.str() == m_printerName.str() &&
            that->m_driverName.str() == m_driverName.str() && that->m_portName.str() == m_portName.str()
        ? 1
        : 0;
}

int GPrinterKey::sameDriver(const GServerKey& other) const
{
    const auto* that = dynamic_cast<const GPrinterKey*>(&other);
    return that && that->m_driverName.str() == m_driverName.str() ? 1 : 0;
}
