#include "driverui/GNTPrinterInterface.h"

#include "driverui/PropSheetRequest.h"
#include "driverui/SpoolerQueries.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Providers that offer device query contexts.
constexpr uint32_t kInterfaceDeviceQueries = 0x10000;
constexpr uint16_t kInterfaceApplyState = 2;
// The first DIMM: the storage the configuration's list file belongs to.
constexpr int kInterfaceDimmStorage = 6;
// A font list file is no larger than this.
constexpr size_t kInterfaceMaxListFile = size_t(16) << 20;

HMODULE interfaceLibraryModule()
{
    GOSFactory* factory = GOSFactory::instance();
    const int32_t value = factory ? factory->value() : 0;
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

// Sets the tree's value `key`, adding it at the top when the tree has none.
void interfaceSetValue(GAttributeComposite& tree, int32_t key, int16_t value)
{
    if (auto* held = dynamic_cast<GValueAttribute*>(tree.findByKey(key)))
        held->setValue(value);
    else
        tree.insert(new GValueAttribute(value, key));
}

// The last component of a path in either separator form; empty when it
// names no file.
std::u16string interfaceBaseName(const std::u16string& path)
{
    const size_t cut = path.find_last_of(u"\\/");
    std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    return name == u"." || name == u".." ? std::u16string() : name;
}

// Whether the path names a file directly in `directory`, without climbing.
bool interfaceDirectlyIn(const fs::path& file, const fs::path& directory)
{
    for (const auto& part : file)
        if (part == "..") return false;
    return !directory.empty() && file.lexically_normal().parent_path() == directory.lexically_normal();
}

}  // namespace

GNTPrinterInterface::GNTPrinterInterface(
    HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
    : GNTUIDriver(printerHandle, printerName, driverName, portName)
{ }

LONG GNTPrinterInterface::documentProperties(HWND, HANDLE, const char16_t*, DEVMODEW*, const DEVMODEW*, DWORD)
{
    return -1;
}

LONG GNTPrinterInterface::advancedDocumentProperties(HWND, HANDLE, const char16_t*, DEVMODEW*, const DEVMODEW*)
{
    return 0;
}

BOOL GNTPrinterInterface::printerProperties(HWND, HANDLE) { return FALSE; }

RWWString& GNTPrinterInterface::dataFilePath(RWWString& path)
{
    path = RWWString();
    HANDLE printer = printerHandle();
    HANDLE opened = nullptr;
    if (printer == nullptr) {
        std::u16string name = printerName().str();
        if (!OpenPrinterW(name.data(), &opened, nullptr)) return path;
        printer = opened;
    }
    if (const auto info = SpoolerQueries::driverInfo(printer); info && info->pDataFile)
        path = RWWString(info->pDataFile);
    if (opened) ClosePrinter(opened);
    return path;
}

LONG GNTPrinterInterface::documentPropertySheets(PROPSHEETUI_INFO*, LPARAM) { return ERR_CPSUI_GETLASTERROR; }

BOOL GNTPrinterInterface::convertDevMode(const char16_t*, const DEVMODEW*, DEVMODEW*, LONG*, DWORD) { return FALSE; }

LONG GNTPrinterInterface::devicePropertySheets(PROPSHEETUI_INFO*, LPARAM) { return ERR_CPSUI_GETLASTERROR; }

BOOL GNTPrinterInterface::devQueryPrintEx(DEVQUERYPRINT_INFO*) { return FALSE; }

BOOL GNTPrinterInterface::upgradePrinter(DWORD, BYTE*) { return FALSE; }

BOOL GNTPrinterInterface::printerEvent(const char16_t*, int, DWORD, LPARAM) { return FALSE; }

int GNTPrinterInterface::documentEvent(HANDLE, HDC, int, ULONG, void*, ULONG, void*)
{
    return DOCUMENTEVENT_UNSUPPORTED;
}

PROPSHEET_REQUEST* GNTPrinterInterface::makeSheetRequest()
{
    std::unique_ptr<PROPSHEET_REQUEST> request(new (std::nothrow) PROPSHEET_REQUEST {});
    std::unique_ptr<GPlatformInfo> platform(new (std::nothrow) GPlatformInfo);
    std::unique_ptr<GAttributeComposite> settings(currentSettings());
    GOSFactory* factory = GOSFactory::instance();
    if (!request || !platform || !settings || factory == nullptr) return nullptr;
    factory->platformInfo(*platform);
    interfaceSetValue(*settings, eAttr_DeviceQueriesAvailable,
        GProviderList::instance().countSupporting(kInterfaceDeviceQueries) > 0 ? 1 : 0);
    request->size = sizeof(PROPSHEET_REQUEST);
    request->driver = this;
    request->platform = platform.release();
    request->settings = settings.release();
    request->deviceModel = deviceModel();
    request->module = interfaceLibraryModule();
    request->applyState = kInterfaceApplyState;
    return request.release();
}

void GNTPrinterInterface::freeSheetRequest(PROPSHEET_REQUEST* request)
{
    if (request == nullptr) return;
    delete request->platform;
    delete request->settings;
    delete request;
}

void GNTPrinterInterface::setUpMassStorageFonts()
{
    GConfiguration* config = configuration();
    GOSFactory* factory = GOSFactory::instance();
    if (config == nullptr || factory == nullptr) return;
    const auto* listFile = dynamic_cast<const GStringAttribute*>(config->findByKey(eAttr_MassStorageFontListFile));
    RWWString path;
    if (listFile == nullptr || listFile->value().isNull() || NarrowToWide(listFile->value(), path) != 1) return;
    std::unique_ptr<GSettingsStore> store(factory->newSettingsStore(this));
    if (!store) return;
    const auto* present = dynamic_cast<const GValueAttribute*>(config->findByKey(eAttr_MassStorageFonts));
    if (present && present->value() != 0) (void)SetHasMassStorageFonts(1, *store);
    (void)SetFontStoragePath(*store, kInterfaceDimmStorage, path);
}

void GNTPrinterInterface::copyFromServerDriverDirectory(const RWWString& printerName)
{
    GOSFactory* factory = GOSFactory::instance();
    std::u16string own = this->printerName().str();
    HANDLE opened = nullptr;
    if (factory == nullptr || !OpenPrinterW(own.data(), &opened, nullptr)) return;
    const HANDLE given = replacePrinterHandle(opened);

    // A connection's name is the server's, then the printer's: "\\server\printer".
    const std::u16string& name = printerName.str();
    const size_t cut = name.find_last_of(u'\\');
    const std::u16string server = cut == std::u16string::npos ? std::u16string() : name.substr(0, cut);
    const auto serverDirectory =
        server.empty() ? std::nullopt : kv::platform::hostPathOf(server + u"\\print$\\w32x86\\2");
    RWWString local;
    factory->driverDirectory(local);
    const fs::path localDirectory(kv::platform::utf16ToUtf8(local.str()));
    std::unique_ptr<GSettingsStore> store(serverDirectory ? factory->newSettingsStore(this) : nullptr);

    for (int index = 0; store && index < kFontStorageCount; ++index) {
        const std::u16string listFile = FontStoragePath(*store, index).str();
        const std::u16string base = interfaceBaseName(listFile);
        const fs::path target(kv::platform::utf16ToUtf8(listFile));
        if (base.empty() || !interfaceDirectlyIn(target, localDirectory)) continue;
        const auto content =
            kv::platform::readWholeFile(*serverDirectory / kv::platform::utf16ToUtf8(base), kInterfaceMaxListFile);
        if (content) (void)kv::platform::replaceFile(localDirectory / target.filename(), *content);
    }

    // The caller's handle serves the rest of the call.
    (void)replacePrinterHandle(given);
    ClosePrinter(opened);
}
