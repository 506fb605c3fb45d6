#pragma once
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <string>

// Drivers and printers of the simulated spooler, as tests and fuzz bodies
// set them up under their state root.
namespace kv::test {

// A driver of the rendering and interface libraries with the model as its
// data file.
inline bool installSpoolerDriver(std::u16string name, const char* model)
{
    std::u16string environment = u"Windows NT x86", renderer = u"KVRNDR.DLL", config = u"KVDRVUI.DLL";
    std::u16string data = kv::platform::utf8ToUtf16(model);
    DRIVER_INFO_3W info {};
    info.cVersion = 2;
    info.pName = name.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = renderer.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) != FALSE;
}

inline bool addSpoolerPrinter(std::u16string name, std::u16string driver, std::u16string port = u"LPT1:")
{
    PRINTER_INFO_2W info {};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    return added != nullptr && ClosePrinter(added);
}

}  // namespace kv::test
