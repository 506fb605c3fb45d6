#include "driverui/GNTUIDriver.h"

#include "driverui/GNTDevMode.h"
#include "driverui/GPrinterKey.h"
#include "driverui/GUIPlugInList.h"
#include "driverui/SpoolerQueries.h"
#include "engine/foundation/osfactry.h"
#include "platform/spooler/Winspool.h"

#include <string>

GNTUIDriver::GNTUIDriver(
    HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
    : m_printerHandle(printerHandle)
{
    setPrinterName(printerName);
    setDriverName(driverName);
    setPortName(portName);
    refreshApplicationFlags();
}

GNTUIDriver::~GNTUIDriver() { closePrinter(); }

HANDLE GNTUIDriver::printerHandle() { return m_writeMode == 1 ? m_writeHandle : m_printerHandle; }

int GNTUIDriver::installForms() { return 0; }

int32_t GNTUIDriver::deviceCapabilities(HANDLE, const char16_t*, int16_t, void*, const DEVMODEW*) { return -1; }

int GNTUIDriver::openPrinterForWrite()
{
    closePrinter();
    std::u16string name = printerName().str();
    PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &m_writeHandle, &defaults)) {
        m_writeHandle = nullptr;
        return 0;
    }
    return 1;
}

int GNTUIDriver::closePrinter()
{
    if (m_writeHandle) ClosePrinter(m_writeHandle);
    m_writeHandle = nullptr;
    m_writeMode = 0;
    return 1;
}

void GNTUIDriver::setWriteMode(int mode) { m_writeMode = mode == 1 && m_writeHandle != nullptr ? 1 : 0; }

int GNTUIDriver::probeWriteAccess()
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return 0;
    const RWWString name(u"RegWriteTest");
    if (factory->setDWordData(this, name, 1) == 1) return 1;
    if (m_writeHandle != nullptr || openPrinterForWrite() != 1) return 0;
    setWriteMode(1);
    if (factory->setDWordData(this, name, 1) == 1) return 1;
    closePrinter();
    return 0;
}

int GNTUIDriver::storePrinterDevMode()
{
    GNTDevMode* devmode = devMode();
    const HANDLE printer = printerHandle();
    if (devmode == nullptr || devmode->image() == nullptr || printer == nullptr) return 0;
    auto info = SpoolerQueries::printerInfo(printer);
    if (!info) return 0;
    info.get()->pDevMode = reinterpret_cast<DEVMODEW*>(devmode->image());
    info.get()->pSecurityDescriptor = nullptr;
    SetLastError(ERROR_SUCCESS);
    return SetPrinterW(printer, 2, info.bytes(), 0) ? 1 : 0;
}

void GNTUIDriver::invalidate(const GServerKey* key)
{
    GUIDriver::invalidate(key);
    // A write handle belongs to the printer the object served before.
    closePrinter();
    if (const auto* printer = dynamic_cast<const GPrinterKey*>(key)) {
        m_printerHandle = printer->handle();
        setPrinterName(printer->printerName());
        setDriverName(printer->driverName());
        setPortName(printer->portName());
    }
    refreshApplicationFlags();
}

GServerKey* GNTUIDriver::key() { return new GPrinterKey(m_printerHandle, printerName(), driverName(), portName()); }

uint16_t GNTUIDriver::queryDeviceConfiguration()
{
    const uint16_t answer = GDriver::queryDeviceConfiguration();
    if (answer != 0) return answer;
    // The configuration pass has a context of its own: no sheet, no pages,
    // no request. The names live for the call.
    std::u16string driver = driverName().str(), printer = printerName().str(), port = portName().str();
    GOSFactory* factory = GOSFactory::instance();
    UI_PLUGIN_CONTEXT context {};
    context.cbSize = sizeof(UI_PLUGIN_CONTEXT);
    context.pUIDriver = this;
    context.pSettings = ensureSettings();
    context.pDeviceModel = deviceModel();
    context.hDriverModule = reinterpret_cast<HMODULE>(
        static_cast<uintptr_t>(static_cast<uint32_t>(factory != nullptr ? factory->value() : 0)));
    context.pDriverName = driver.data();
    context.pPrinterName = printer.data();
    context.pPortName = port.data();
    GUIPlugInList plugIns;
    const uint16_t converted = plugIns.configToSettings(&context);
    return converted != 0 ? 1 : answer;
}
