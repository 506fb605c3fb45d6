// The printer interface library's start-up and its eleven entries. Every
// entry is a thin shell: it makes the printer's key, gets the printer's one
// driver object from the driver server, calls one operation on it and gives
// it back. A property sheet holds the object from its INIT to its DESTROY,
// and a device context from its CREATEDCPRE to its DELETEDC.
//
// The library never changes the process's C locale: it is the whole
// process's, not safe to change while other threads run, and the library's
// narrow text goes through the platform's conversions in the ANSI code page
// already.
#include "driverui/winnt40/nt40qddi.h"

#include "driverui/GDocumentEventTable.h"
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "driverui/GZeldarProvider.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/newhndlr.h"
#include "engine/foundation/osfactry.h"
#include "platform/modules/Modules.h"

#include <memory>
#include <new>

namespace {

// The out-of-memory handler's reserve block, in bytes.
constexpr uint32_t kLibraryMemoryReserve = 1024;

// What the library keeps from attach to detach. The platform services and
// the driver server are the engine's; when the library made them, it deletes
// them at detach all the same, because the code they run leaves with the
// library while the engine may stay loaded in the process.
struct LibraryState {
    HMODULE module = nullptr;
    GDriverServer* server = nullptr;
    std::unique_ptr<GDocumentEventTable> documentEvents;
    // The Zeldar agent's provider, registered with the engine's provider list
    // while the library is loaded.
    std::unique_ptr<GZeldarProvider> zeldar;
    GOSFactory* madeFactory = nullptr;
    GDriverServer* madeServer = nullptr;
    bool handlerInstalled = false;
};

LibraryState& libraryState()
{
    static LibraryState state;
    return state;
}

BOOL libraryAttach(HINSTANCE module)
{
    LibraryState& state = libraryState();
    state.module = module;
    GOSFactory* const before = GOSFactory::instance();
    GOSFactory* factory = GDriverUIOSFactory::install();
    if (factory == nullptr) return FALSE;
    if (factory != before) state.madeFactory = factory;
    InstallNewHandler(kLibraryMemoryReserve);
    state.handlerInstalled = true;
    // Module handles are numbers of the platform's module table: 32 bits.
    factory->setValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(module)));
    GDriverServer* const existing = GDriverServer::instance();
    GDriverServer::create();
    state.server = GDriverServer::instance();
    if (state.server == nullptr) return FALSE;
    if (state.server != existing) state.madeServer = state.server;
    state.documentEvents.reset(new (std::nothrow) GDocumentEventTable(module));
    if (!state.documentEvents) return FALSE;
    state.zeldar.reset(new (std::nothrow) GZeldarProvider);
    if (!state.zeldar) return FALSE;
    if (GProviderList::instance().registerProvider(state.zeldar.get(), GZeldarProvider::kRegisteredName) != 0)
        state.zeldar.reset();
    return TRUE;
}

void libraryDetach()
{
    LibraryState& state = libraryState();
    state.documentEvents.reset();
    if (state.zeldar) {
        (void)GProviderList::instance().unregisterProvider(GZeldarProvider::kRegisteredName);
        state.zeldar.reset();
    }
    if (state.server) {
        (void)state.server->dropCached();
        state.server->releaseAll();
        state.server = nullptr;
    }
    delete state.madeServer;
    state.madeServer = nullptr;
    delete state.madeFactory;
    state.madeFactory = nullptr;
    state.module = nullptr;
    if (state.handlerInstalled) RemoveNewHandler();
    state.handlerInstalled = false;
}

// The printer's driver object for the key, with the handle it is registered
// under; null when there is none.
GNTPrinterInterface* acquireDriver(HANDLE printer, const RWWString& name, uint32_t& handle)
{
    GDriverServer* server = libraryState().server;
    if (server == nullptr) return nullptr;
    GUIDriver* found = server->acquire(new GPrinterKey(printer, name), &handle);
    auto* driver = dynamic_cast<GNTPrinterInterface*>(found);
    if (driver == nullptr && found != nullptr) (void)server->release(handle);
    return driver;
}

void releaseDriver(uint32_t handle)
{
    if (GDriverServer* server = libraryState().server) (void)server->release(handle);
}

// The common entry: acquire, one operation, release. `failure` when there is
// no object, or when anything throws.
template <class Result, class Operation>
Result withDriver(HANDLE printer, const RWWString& name, Result failure, Operation operation)
{
    uint32_t handle = 0;
    GNTPrinterInterface* driver = nullptr;
    try {
        driver = acquireDriver(printer, name, handle);
        if (driver == nullptr) return failure;
        const Result result = operation(*driver);
        releaseDriver(handle);
        return result;
    } catch (...) {
        if (driver) releaseDriver(handle);
        return failure;
    }
}

RWWString nameOf(const char16_t* name) { return RWWString(name); }

// The property sheets: the object is held from INIT to DESTROY, kept in the
// sheet's user data. Without the sheet info (document sheets only) one call
// acquires, calls and releases.
template <class Operation>
LONG sheetEntry(PROPSHEETUI_INFO* info, LPARAM parameter, bool allowNoInfo, Operation operation)
{
    if (info == nullptr && !allowNoInfo) return -1;
    const LPARAM header = info ? info->lParamInit : parameter;
    if (header == 0) return -1;
    // Both headers start with the size, a word, then the printer handle.
    const HANDLE printer = reinterpret_cast<const DEVICEPROPERTYHEADER*>(header)->hPrinter;
    if (info == nullptr)
        return withDriver<LONG>(printer, RWWString(), 0, [&](GNTPrinterInterface& d) { return operation(d); });

    try {
        GNTPrinterInterface* driver = nullptr;
        if (info->Reason == PROPSHEETUI_REASON_INIT) {
            uint32_t handle = 0;
            driver = acquireDriver(printer, RWWString(), handle);
            if (driver == nullptr) return 0;
            driver->setDriverHandle(handle);
            info->UserData = reinterpret_cast<ULONG_PTR>(driver);
        } else {
            driver = reinterpret_cast<GNTPrinterInterface*>(info->UserData);
            if (driver == nullptr) return 0;
        }
        const LONG result = operation(*driver);
        if (info->Reason == PROPSHEETUI_REASON_DESTROY) {
            releaseDriver(driver->driverHandle());
            info->UserData = 0;
        }
        return result;
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            if (libraryAttach(module)) return TRUE;
            // A library whose attach fails is unloaded at once: what it made
            // goes with it.
            libraryDetach();
            return FALSE;
        }
        if (reason == DLL_PROCESS_DETACH) libraryDetach();
        return TRUE;
    } catch (...) {
        if (reason != DLL_PROCESS_ATTACH) return TRUE;
        libraryDetach();
        return FALSE;
    }
}

DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput, DEVMODEW* pDevMode)
{
    return withDriver<DWORD>(hPrinter, nameOf(pDeviceName), 0, [&](GNTPrinterInterface& driver) {
        return static_cast<DWORD>(
            driver.deviceCapabilities(hPrinter, pDeviceName, static_cast<int16_t>(iDevCap), pvOutput, pDevMode));
    });
}

LONG DrvDocumentProperties(
    HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput, DEVMODEW* pdmInput, DWORD fMode)
{
    return withDriver<LONG>(hPrinter, nameOf(pDeviceName), 0, [&](GNTPrinterInterface& driver) {
        return driver.documentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
    });
}

LONG DrvAdvancedDocumentProperties(
    HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput, DEVMODEW* pdmInput)
{
    return withDriver<LONG>(hPrinter, nameOf(pDeviceName), 0, [&](GNTPrinterInterface& driver) {
        return driver.advancedDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput);
    });
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter)
{
    return withDriver<BOOL>(hPrinter, RWWString(), FALSE,
        [&](GNTPrinterInterface& driver) { return driver.printerProperties(hWnd, hPrinter); });
}

LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam)
{
    return sheetEntry(pPSUIInfo, lParam, true,
        [&](GNTPrinterInterface& driver) { return driver.documentPropertySheets(pPSUIInfo, lParam); });
}

BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode)
{
    return withDriver<BOOL>(nullptr, nameOf(pPrinterName), FALSE, [&](GNTPrinterInterface& driver) {
        return driver.convertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
    });
}

LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam)
{
    return sheetEntry(pPSUIInfo, lParam, false,
        [&](GNTPrinterInterface& driver) { return driver.devicePropertySheets(pPSUIInfo, lParam); });
}

BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo)
{
    if (pDQPInfo == nullptr) return FALSE;
    return withDriver<BOOL>(pDQPInfo->hPrinter, RWWString(), FALSE,
        [&](GNTPrinterInterface& driver) { return driver.devQueryPrintEx(pDQPInfo); });
}

BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo)
{
    const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo);
    if (Level != 1 || info == nullptr || info->pPrinterName == nullptr || info->pOldDriverDirectory == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDriver<BOOL>(nullptr, nameOf(info->pPrinterName), FALSE,
        [&](GNTPrinterInterface& driver) { return driver.upgradePrinter(Level, pDriverUpgradeInfo); });
}

BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam)
{
    return withDriver<BOOL>(nullptr, nameOf(pPrinterName), FALSE,
        [&](GNTPrinterInterface& driver) { return driver.printerEvent(pPrinterName, DriverEvent, Flags, lParam); });
}

INT DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, void* pvIn, ULONG cbOut, void* pvOut)
{
    try {
        GDocumentEventTable* table = libraryState().documentEvents.get();
        if (table == nullptr) return DOCUMENTEVENT_FAILURE;
        return table->dispatch(hPrinter, iEsc, [&](GNTPrinterInterface& driver) {
            return driver.documentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
        });
    } catch (...) {
        return DOCUMENTEVENT_FAILURE;
    }
}

}  // extern "C"
