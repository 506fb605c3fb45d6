/*
 * Answers Windows' calls about a printer: DEVMODE queries and conversion, the document and device
 * property sheets, printer events and the events of a print job. Most paths load a DEVMODE object,
 * take the settings tree from it, then work on that tree or store it. A sheet lives in a request
 * made at its start, read when the user accepts and freed at its end. A job goes from the DEVMODE
 * copy made before the DC exists, through the working settings taken from it, to the watermark
 * painted at page ends. Calls that open a printer put its handle into the object and put the
 * former one back before closing.
 */
#include "driverui/GNTPrinterInterface.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GPlugInPropertySheets.h"
#include "engine/driver/PrivateEscapes.h"
#include "driverui/PropSheetRequest.h"
#include "driverui/SpoolerQueries.h"
#include "driverui/winnt40/nt40qddi.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Providers that offer device query contexts.
constexpr uint32_t kInterfaceDeviceQueries = 0x10000;
constexpr uint16_t kInterfaceApplyState = 2;
// The first DIMM: the storage the configuration's list file belongs to.
constexpr int kInterfaceDimmStorage = 6;
// Mode bits of a DEVMODE request beside the DM_ ones of the spooler header.
constexpr DWORD kModeInPrompt = DM_PROMPT;
constexpr DWORD kModeAdvanced = 0x10;
constexpr DWORD kModeNoPermission = 0x20;
constexpr DWORD kModeUserDefault = 0x40;
// Compared with the whole mode, not tested as a bit. It already contains DM_OUT_BUFFER (2) and
// DM_IN_BUFFER (8) beside 0x1000, so a request that adds or lacks a single bit gets no extension
// block.
constexpr DWORD kModeWithExtension = 0x100A;
// The sheet headers' icons: none for documents, the printer's for devices.
constexpr ULONG_PTR kDocumentSheetIcon = 0;
constexpr ULONG_PTR kDeviceSheetIcon = 64082;
// The DEVMODE copy for the rendering driver reaches at least to the end of
// the time zone and format words of the private header.
constexpr size_t kDocumentCopyMinimum = 264;
// The messages of DevQueryPrintEx, by what failed, and their longest text.
constexpr UINT kDevQueryGeneric = 12001;
constexpr UINT kDevQueryResolution = 12002;
constexpr UINT kDevQueryPaper = 12003;
constexpr UINT kDevQuerySource = 12004;
constexpr UINT kDevQueryDuplex = 12005;
constexpr UINT kDevQueryCollate = 12006;
constexpr size_t kDevQueryMessageChars = 256;
// How long a new printer's initialisation waits after closing the printer,
// unless the host setting says otherwise.
constexpr long kInitializeWaitMs = 3000;
constexpr long kLongestInitializeWaitMs = 600000;
// A font list file is no larger than this.
constexpr size_t kInterfaceMaxListFile = size_t(16) << 20;

// The factory keeps the module handle as a signed 32-bit number. It passes through uint32_t first
// so that a value with its top bit set is widened with zeros and not with sign bits. Null without
// a factory.
HMODULE interfaceLibraryModule()
{
    GOSFactory* factory = GOSFactory::instance();
    const int32_t value = factory ? factory->value() : 0;
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

// The host setting PRINTER_INIT_WAIT in milliseconds: a decimal number up to
// ten minutes, else the default.
long interfaceInitializeWait()
{
    // A number above the limit is cut, not refused: 900000 read from the setting becomes 600000. A
    // setting of 0 is kept and means no wait.
    const std::optional<uint32_t> wait = kv::platform::HostConfig::milliseconds("PRINTER_INIT_WAIT");
    return wait ? std::min(static_cast<long>(*wait), kLongestInitializeWaitMs) : kInitializeWaitMs;
}

// A number of the tree: a 16-bit value or range value; none when missing.
std::optional<int16_t> pageTextNumber(const MPersistentObject* tree, int32_t key)
{
    return AttributeNumber(SettingEntry(tree, key));
}

// The last component of a path in either separator form; empty when it
// names no file.
std::u16string interfaceBaseName(const std::u16string& path)
{
    // Both separators count, so "a\b/c.lst" gives "c.lst" and a path ending in a separator gives
    // an empty name. The two dot names are turned into empty ones because the result is appended
    // to a directory, where they would lead to the directory itself or its parent.
    const size_t cut = path.find_last_of(u"\\/");
    std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    return name == u"." || name == u".." ? std::u16string() : name;
}

// Whether the path names a file directly in `directory`, without climbing.
bool interfaceDirectlyIn(const fs::path& file, const fs::path& directory)
{
    // The ".." test has to look at the path as given: normalising would fold "dir/sub/../file"
    // into "dir/file" and hide the climb. The comparison works on the text of the paths, and
    // `directory` must come without a trailing separator, since "/a/b/" keeps it and then differs
    // from the parent "/a/b".
    for (const auto& part : file)
        if (part == "..") return false;
    return !directory.empty() && file.lexically_normal().parent_path() == directory.lexically_normal();
}

}  // namespace

GNTPrinterInterface::GNTPrinterInterface(
    HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
    : GNTUIDriver(printerHandle, printerName, driverName, portName)
{ }

// The request is a plain pointer and refers back to this object, so a sheet that is still open has
// to be taken down here, while the object is whole.
GNTPrinterInterface::~GNTPrinterInterface() { endSheet(); }

// With mode 0 or no output buffer this is a size query, which also cuts the user's stored DEVMODE
// when the application flags ask for public DEVMODEs. Otherwise a positive result becomes IDOK and
// 0 becomes IDCANCEL, also when no window was shown; a negative result is passed on as the
// failure.
LONG GNTPrinterInterface::documentProperties(
    HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input, DWORD mode)
{
    if (mode == 0 || output == nullptr) return devModeSize(1);
    const LONG result = documentPropertiesDialog(window, printer, deviceName, output, input, mode);
    if (result > 0) return IDOK;
    return result == 0 ? IDCANCEL : result;
}

// The advanced bit makes documentSheetFlags answer UI_SHEETFLAG_NOSTORE, so accepting the sheet
// changes the caller's DEVMODE but not what is stored with the printer. Cancelling and failing
// both give 0.
LONG GNTPrinterInterface::advancedDocumentProperties(
    HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input)
{
    if (output == nullptr) return devModeSize(1);
    const DWORD mode = kModeAdvanced | kModeInPrompt | DM_OUT_BUFFER;
    return documentPropertiesDialog(window, printer, deviceName, output, input, mode) > 0 ? 1 : 0;
}

BOOL GNTPrinterInterface::printerProperties(HWND window, HANDLE printer)
{
    DEVICEPROPERTYHEADER header {};
    header.cbSize = sizeof(DEVICEPROPERTYHEADER);
    header.hPrinter = printer;
    // Starts at 1, so a sheet call that succeeds without writing a result counts as accepted;
    // documentPropertiesDialog starts at 0 and takes the same case as cancelled.
    DWORD result = 1;
    if (CommonPropertySheetUIW(window, &DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return FALSE;
    return result != 0 ? TRUE : FALSE;
}

// Puts the arguments into the header that both ways share. Without the prompt bit the request is
// served at once, without a window; with it the header travels through the property sheet host,
// comes back as lParamInit, and must therefore stay alive until CommonPropertySheetUIW returns.
// The const casts are there because the header's fields are not const.
LONG GNTPrinterInterface::documentPropertiesDialog(
    HWND window, HANDLE printer, const char16_t* deviceName, DEVMODEW* output, const DEVMODEW* input, DWORD mode)
{
    DOCUMENTPROPERTYHEADER header {};
    header.cbSize = sizeof(DOCUMENTPROPERTYHEADER);
    header.hPrinter = printer;
    header.pszPrinterName = const_cast<LPWSTR>(deviceName);
    header.pdmIn = const_cast<DEVMODEW*>(input);
    header.pdmOut = output;
    header.fMode = mode;
    if ((mode & kModeInPrompt) == 0) return documentPropertiesByHeader(&header);
    DWORD result = 0;
    if (CommonPropertySheetUIW(window, &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return -1;
    return static_cast<LONG>(result);
}

// Serves a request without a window, called directly or through documentPropertySheets with no
// sheet info. It answers -1 without a header, the DEVMODE size for a query, 0 when no DEVMODE
// object could be made, and otherwise 1 or the result of the copy to the output.
LONG GNTPrinterInterface::documentPropertiesByHeader(DOCUMENTPROPERTYHEADER* header)
{
    if (header == nullptr) return -1;
    if (header->fMode == 0 || header->pdmOut == nullptr) return devModeSize(1);
    // The prompt bit counts as input here because a prompting request can also arrive by way of
    // documentPropertySheets without sheet info. From documentPropertiesDialog it arrives with
    // that bit clear.
    const bool withInput = (header->fMode & (DM_IN_BUFFER | kModeInPrompt)) != 0;
    (void)loadSettings(withInput ? header->pdmIn : nullptr);
    if (devMode() == nullptr) return 0;
    LONG result = 1;
    if ((header->fMode & (DM_OUT_BUFFER | DM_UPDATE)) != 0) result = devMode()->copyTo(header->pdmOut);
    if (header->fMode == kModeWithExtension) (void)GNTDevMode::writeExtensionBlock(header->pdmOut);
    return result;
}

// The tests run from strongest to weakest and the first hit decides: mode 0x30 has both the
// no-permission and the advanced bit and gives UI_SHEETFLAG_NOPERMISSION. A result of 0 makes the
// accepted settings go to the printer as well. User defaults get 0 without a probe, and a server
// connection is settled before the probe is made.
uint32_t GNTPrinterInterface::documentSheetFlags(DWORD mode)
{
    if (mode & kModeNoPermission) return UI_SHEETFLAG_NOPERMISSION;
    if (mode & kModeAdvanced) return UI_SHEETFLAG_NOSTORE;
    if (mode & kModeUserDefault) return 0;
    if (isServerConnection() == 1) return UI_SHEETFLAG_NOSTORE;
    // Settings that cannot be written even through a write handle are not
    // stored with the printer.
    return probeWriteAccess() == 1 ? 0 : UI_SHEETFLAG_NOSTORE;
}

// For a device sheet UI_SHEETFLAG_NOSTORE marks the writable case. devicePropertySheets looks at
// the no-permission flag alone when the user accepts, so these settings are still stored; the same
// flag on a document sheet keeps them from the printer.
uint32_t GNTPrinterInterface::deviceSheetFlags(DWORD headerFlags)
{
    if ((headerFlags & DPS_NOPERMISSION) != 0) return UI_SHEETFLAG_NOPERMISSION;
    return probeWriteAccess() == 1 ? UI_SHEETFLAG_NOSTORE : UI_SHEETFLAG_NOPERMISSION;
}

// Ends an earlier sheet first, because its request pointer is overwritten here and would be lost.
// The host's handle and callback must be in the request before showPages uses it. The answer is 0
// when no request could be made or no page was shown; in the second case the request stays until
// endSheet.
LONG GNTPrinterInterface::startSheet(PROPSHEETUI_INFO* info, uint32_t sheetKind, uint32_t flags)
{
    endSheet();
    m_sheetRequest = makeSheetRequest();
    if (m_sheetRequest == nullptr) return 0;
    m_sheets = std::make_unique<GPlugInPropertySheets>();
    m_sheetRequest->hostSheet = info->hComPropSheet;
    m_sheetRequest->hostCallback = info->pfnComPropSheet;
    m_sheetRequest->sheetKind = sheetKind;
    m_sheetRequest->flags = flags;
    const uint16_t shown = m_sheets->showPages(m_sheetRequest, 0);
    info->Result = 0;
    return shown != 0 ? 1 : 0;
}

// The pages go first because destroying them needs the request, then their owner, then the request
// itself. Clearing the pointer makes a second call harmless, which matters because DESTROY, the
// next startSheet and the destructor all come here.
void GNTPrinterInterface::endSheet()
{
    if (m_sheets) (void)m_sheets->destroyPages(m_sheetRequest);
    m_sheets.reset();
    freeSheetRequest(m_sheetRequest);
    m_sheetRequest = nullptr;
}

// Uses the object's own handle when it has one, else opens the printer by name for this call. Only
// a handle opened here is closed again. The path is empty when the printer cannot be opened or the
// spooler names no data file.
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

// Called by the property sheet host once per reason, with the header in lParamInit and the
// reason's own data in `parameter`. With no info, `parameter` is the header itself. INIT creates
// the request, SET_RESULT reads the edited tree from it and DESTROY frees it, so accepted settings
// have to be taken before DESTROY.
LONG GNTPrinterInterface::documentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter)
{
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : parameter);
    if (header == nullptr) return ERR_CPSUI_GETLASTERROR;
    if (info == nullptr) return documentPropertiesByHeader(header);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        (void)loadSettings((header->fMode & DM_IN_BUFFER) != 0 ? header->pdmIn : nullptr);
        return startSheet(info, UI_SHEET_DOCUMENT, documentSheetFlags(header->fMode));
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* sheetHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(parameter);
        if (sheetHeader == nullptr) return 0;
        sheetHeader->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        if (header->fMode & kModeUserDefault) sheetHeader->Flags |= PSUIHDRF_DEFTITLE;
        sheetHeader->pTitle = header->pszPrinterName;
        sheetHeader->hInst = interfaceLibraryModule();
        sheetHeader->IconID = kDocumentSheetIcon;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        endSheet();
        // A write handle that is still open belongs to the sheet's lifetime. The write mode is
        // switched off and the handle closed here, so the printer is not held open after the sheet
        // has gone.
        if (writeHandle() != nullptr) {
            setWriteMode(0);
            (void)closePrinter();
        }
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        const auto* result = reinterpret_cast<const SETRESULT_INFO*>(parameter);
        if (result == nullptr) return 0;
        // The edited tree is taken on OK alone. The per-printer composites are written when none
        // of the access bits is set; otherwise just the DEVMODE object takes the tree. The copy to
        // the caller has to follow storeSettings, since it is made from the object that call has
        // just updated.
        if (result->Result == CPSUI_OK && m_sheetRequest != nullptr) {
            const bool toPrinter = (m_sheetRequest->flags & UI_SHEETFLAG_ACCESS_MASK) == 0;
            (void)storeSettings(m_sheetRequest->settings, toPrinter ? 1 : 0);
            if ((header->fMode & (DM_OUT_BUFFER | DM_UPDATE)) != 0 && header->pdmOut != nullptr && devMode() != nullptr)
                (void)devMode()->copyTo(header->pdmOut);
        }
        info->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
    }
    default:
        return 0;
    }
}

// Checks the input first, then the size, then the output, and opens the printer last. For
// CDM_CONVERT the input is merged over the named printer's settings; for CDM_DRIVER_DEFAULT those
// settings are the result and the input is not looked at. Unknown modes give FALSE without setting
// an error code.
BOOL GNTPrinterInterface::convertDevMode(
    const char16_t* printerName, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode)
{
    if (mode != CDM_CONVERT && mode != CDM_DRIVER_DEFAULT) return FALSE;
    const auto fail = [](LONG error) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    };
    if (size == nullptr || printerName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    dropDevMode();
    GNTDevMode check(*this, nullptr);
    if (mode == CDM_CONVERT && check.validate(input) != 1) return fail(ERROR_INVALID_PARAMETER);
    // The output is looked at only once it is known to hold a whole image.
    const LONG needed = static_cast<LONG>(DevModeLayout::kTotalSize);
    // Follows the usual two-call pattern: a caller that passes a size of 0 gets the needed size
    // back with ERROR_INSUFFICIENT_BUFFER, allocates, and calls again.
    if (*size < needed) {
        *size = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (mode == CDM_CONVERT && check.validate(output) != 1) return fail(ERROR_INVALID_PARAMETER);

    std::u16string name(printerName);
    HANDLE opened = nullptr;
    if (!OpenPrinterW(name.data(), &opened, nullptr)) return FALSE;
    // From here until the former handle is put back, whatever asks the object for its printer
    // reaches the one named by the caller. Closing before restoring would leave the object with a
    // dead handle.
    const HANDLE given = replacePrinterHandle(opened);
    BOOL converted = loadSettingsFrom(opened) == 1 ? TRUE : FALSE;
    LONG error = 0;
    if (converted && mode == CDM_CONVERT && devMode()->mergeFrom(input) != 1) {
        converted = FALSE;
        error = ERROR_INVALID_PARAMETER;
    }
    if (converted && output != nullptr) {
        (void)devMode()->copyTo(output);
        *size = needed;
    }
    (void)replacePrinterHandle(given);
    ClosePrinter(opened);
    // Set after ClosePrinter because that call may change the last error. A failed load leaves
    // `error` at 0 and sets none of its own.
    if (error != 0) SetLastError(static_cast<DWORD>(error));
    return converted;
}

// Works like documentPropertySheets, but there is no form without a host: a null info gives no
// header and so the error answer. The settings come from the printer itself, as a device sheet has
// no caller DEVMODE to merge or to fill.
LONG GNTPrinterInterface::devicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter)
{
    const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info != nullptr ? info->lParamInit : 0);
    if (header == nullptr) return ERR_CPSUI_GETLASTERROR;
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        (void)loadSettings(nullptr);
        return startSheet(info, UI_SHEET_DEVICE, deviceSheetFlags(header->Flags));
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* sheetHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(parameter);
        if (sheetHeader == nullptr) return 0;
        sheetHeader->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        sheetHeader->pTitle = header->pszPrinterName;
        sheetHeader->hInst = interfaceLibraryModule();
        sheetHeader->IconID = kDeviceSheetIcon;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        endSheet();
        if (writeHandle() != nullptr) {
            setWriteMode(0);
            (void)closePrinter();
        }
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        const auto* result = reinterpret_cast<const SETRESULT_INFO*>(parameter);
        if (result == nullptr) return 0;
        if (result->Result == CPSUI_OK && m_sheetRequest != nullptr &&
            (m_sheetRequest->flags & UI_SHEETFLAG_NOPERMISSION) == 0) {
            // The printer's DEVMODE is written only after the per-printer composites have been
            // stored. If one of them fails, the old DEVMODE stays, so the new one is not paired
            // with groups that were not saved.
            if (storeSettings(m_sheetRequest->settings, 1) == 1) (void)storePrinterDevMode();
        }
        info->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
    }
    default:
        return 0;
    }
}

// Tells whether the printer's current setup can print the given DEVMODE. The current settings
// become the working settings for the length of the check and are cleared, with the DEVMODE
// object, before returning. A missing DEVMODE asks for nothing and gives TRUE; a wrong size, level
// or handle gives FALSE without a message.
BOOL GNTPrinterInterface::devQueryPrintEx(DEVQUERYPRINT_INFO* info)
{
    if (info == nullptr || info->cbSize != sizeof(DEVQUERYPRINT_INFO) || info->Level != 1 || info->hPrinter == nullptr)
        return FALSE;
    if (info->pDevMode == nullptr) return TRUE;
    if (loadSettings(nullptr) == 0) return FALSE;
    GAttributeComposite* current = currentSettings();
    if (current == nullptr) {
        dropDevMode();
        return FALSE;
    }
    setSettings(current);
    (void)reconcileSettings(nullptr);
    uint32_t mask = 0;
    BOOL result = devMode() != nullptr && devMode()->checkFields(0, info->pDevMode, mask) == 1 ? TRUE : FALSE;
    if (!result) {
        // The message is written only inside the caller's space, of at
        // least two characters.
        char16_t message[kDevQueryMessageChars] = {};
        const std::u16string library = resourceLibraryPath().str();
        // Opened as a data file because just its string table is needed. When the library or the
        // string cannot be had, the length is 0 and the caller gets an empty message; the FALSE
        // answer stands.
        HMODULE strings = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        const int length = strings
            ? LoadStringW(strings, devQueryMessageId(mask), message, static_cast<int>(kDevQueryMessageChars))
            : 0;
        if (strings) FreeLibrary(strings);
        // The top bit is dropped, then half of the count is used as room for characters. With a
        // count of 100 and a message of 60 characters, the space is 50, so 49 characters and the
        // terminator are written and cchNeeded is 61. A count of 2 leaves room for the terminator
        // alone.
        const DWORD room = info->cchErrorStr & 0x7FFFFFFF;
        if (info->pszErrorStr != nullptr && room >= 2) {
            if (length > 0) {
                const size_t space = room / 2;
                const size_t copied = std::min<size_t>(static_cast<size_t>(length), space - 1);
                std::copy_n(message, copied, info->pszErrorStr);
                info->pszErrorStr[copied] = u'\0';
                info->cchNeeded = static_cast<DWORD>(length) + 1;
            } else {
                info->pszErrorStr[0] = u'\0';
                info->cchNeeded = 2;
            }
        }
    }
    setSettings(nullptr);
    dropDevMode();
    return result;
}

// Matches the whole mask, so a specific message appears when one kind of field failed. Paper
// length and width together still give the paper message, while duplex and collate together give
// the generic one. So does an empty mask, which is what a check without a DEVMODE object leaves.
UINT GNTPrinterInterface::devQueryMessageId(uint32_t mask)
{
    using namespace DevModeLayout;
    switch (mask) {
    case kPaperSizeBit:
    case kPaperLengthBit:
    case kPaperWidthBit:
    case kPaperLengthBit | kPaperWidthBit:
    case kFormNameBit:
        return kDevQueryPaper;
    case kDefaultSourceBit:
        return kDevQuerySource;
    case kPrintQualityBit:
    case kYResolutionBit:
    case kPrintQualityBit | kYResolutionBit:
        return kDevQueryResolution;
    case kDuplexBit:
        return kDevQueryDuplex;
    case kCollateBit:
        return kDevQueryCollate;
    default:
        return kDevQueryGeneric;
    }
}

// Gives TRUE when the printer's default DEVMODE already is one of this driver's and could be
// adopted as it stands. Otherwise the default settings are stored with the printer and the answer
// is FALSE. Full access is asked for because of that store.
BOOL GNTPrinterInterface::upgradePrinter(DWORD level, BYTE* info)
{
    if (level != 1 || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = printerName().str();
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE opened = nullptr;
    if (!OpenPrinterW(name.data(), &opened, &access)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const HANDLE given = replacePrinterHandle(opened);
    BOOL result = FALSE;
    if (loadSettingsFrom(opened) == 1 && devMode() != nullptr && devMode()->isAdopted() != 0) {
        result = TRUE;
    } else {
        // Merged only when the printer's answer holds all of it.
        const std::vector<uint8_t> old = printerDevMode(opened);
        // The length test comes first because the two size words lie before the fields word and
        // may be read only when the buffer reaches that far. The buffer must then be exactly their
        // sum: 1172 bytes pass with a public size of 220 and a private size of 952, while 1000
        // bytes with the same words do not.
        const bool whole = old.size() >= DevModeLayout::kFields &&
            old.size() ==
                size_t {DevModeLayout::getU16(old.data(), DevModeLayout::kSize)} +
                    DevModeLayout::getU16(old.data(), DevModeLayout::kDriverExtraAt);
        std::unique_ptr<GAttributeComposite> defaults(defaultSettings());
        if (defaults) (void)storeSettings(defaults.get(), 1);
        if (whole && devMode() != nullptr) (void)devMode()->mergeFrom(reinterpret_cast<const DEVMODEW*>(old.data()));
    }
    dropDevMode();
    (void)replacePrinterHandle(given);
    ClosePrinter(opened);
    return result;
}

// Sends each event to its handler. Deletions have nothing to do and succeed, new connections and
// cache refreshes copy files from the server, and an event not named here ends in
// onOtherPrinterEvent, which answers FALSE.
BOOL GNTPrinterInterface::printerEvent(const char16_t* printerName, int event, DWORD flags, LPARAM parameter)
{
    switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
        return onAddConnection(printerName);
    case PRINTER_EVENT_DELETE_CONNECTION:
        return onDeleteConnection(printerName);
    case PRINTER_EVENT_INITIALIZE:
        return onInitialize(printerName);
    case PRINTER_EVENT_DELETE:
        return onDelete(printerName);
    case PRINTER_EVENT_CACHE_REFRESH:
        return onCacheRefresh(printerName);
    case PRINTER_EVENT_CACHE_DELETE:
        return onCacheDelete(printerName);
    default:
        return onOtherPrinterEvent(printerName, event, flags, parameter);
    }
}

BOOL GNTPrinterInterface::onAddConnection(const char16_t* printerName)
{
    // Copying is an attempt: without the server's directory or its files the local ones stay as
    // they are, and the connection is still reported as added.
    copyFromServerDriverDirectory(RWWString(printerName));
    return TRUE;
}

BOOL GNTPrinterInterface::onDeleteConnection(const char16_t*) { return TRUE; }

// Sets up a new printer: font storage, settings, device configuration, stored DEVMODE and forms.
// Without a name the object's own printer is meant. The handle is opened with full access because
// nearly each step writes to the printer, and it replaces the object's handle until they are done.
BOOL GNTPrinterInterface::onInitialize(const char16_t* printerName)
{
    std::u16string name = printerName ? std::u16string(printerName) : this->printerName().str();
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE opened = nullptr;
    if (!OpenPrinterW(name.data(), &opened, &access)) return FALSE;
    const HANDLE given = replacePrinterHandle(opened);
    setUpMassStorageFonts();
    BOOL result = FALSE;
    if (loadSettings(nullptr) == 1) {
        if (GAttributeComposite* current = currentSettings()) setSettings(current);
        const GAttributeComposite* working = settings();
        const auto* job =
            working ? dynamic_cast<const GAttributeComposite*>(working->findByKey(eAttr_JobSettings)) : nullptr;
        // Runs before storeSettings, so whatever the query changes in the working settings is
        // stored with them. It is made only when the job settings hold the value 1 for it; a
        // missing value means no query.
        if (pageTextNumber(job, eAttr_AskPrinterConfiguration) == 1) (void)queryDeviceConfiguration();
        if (settings()) (void)storeSettings(settings(), 1);
        // A printer without a default DEVMODE of this driver gets the one
        // just made: otherwise the next load would store the defaults over
        // the groups stored here.
        if (devMode() != nullptr && devMode()->isAdopted() == 0) (void)storePrinterDevMode();
        (void)installForms();
        dropDevMode();
        setSettings(nullptr);
        result = TRUE;
    }
    (void)replacePrinterHandle(given);
    ClosePrinter(opened);
    // The wait comes after the printer is closed, so the handle is not held meanwhile. It also
    // happens when the settings could not be loaded, but not when the printer could not be opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(interfaceInitializeWait()));
    return result;
}

BOOL GNTPrinterInterface::onDelete(const char16_t*) { return TRUE; }

BOOL GNTPrinterInterface::onCacheRefresh(const char16_t* printerName)
{
    copyFromServerDriverDirectory(RWWString(printerName));
    return TRUE;
}

BOOL GNTPrinterInterface::onCacheDelete(const char16_t*) { return TRUE; }

BOOL GNTPrinterInterface::onOtherPrinterEvent(const char16_t*, int, DWORD, LPARAM) { return FALSE; }

// The events of one job share the working settings, the page count and the DEVMODE copy. The two
// PRE events for a DC make that copy and the matching POST events load the settings from it and
// free it, so they must come in pairs. Just the low 16 bits of the event name it. Inputs that are
// present but too short for their pointer or structure fail in the DC events.
int GNTPrinterInterface::documentEvent(
    HANDLE, HDC dc, int event, ULONG inSize, void* input, ULONG outSize, void* output)
{
    switch (event & 0xFFFF) {
    case DOCUMENTEVENT_CREATEDCPRE: {
        if (input != nullptr && inSize < sizeof(DOCEVENT_CREATEDCPRE)) return DOCUMENTEVENT_FAILURE;
        const auto* created = static_cast<const DOCEVENT_CREATEDCPRE*>(input);
        return copyDevModeEvent(created ? created->pdm : nullptr, outSize, output);
    }
    case DOCUMENTEVENT_RESETDCPRE: {
        if (input != nullptr && inSize < sizeof(DEVMODEW*)) return DOCUMENTEVENT_FAILURE;
        return copyDevModeEvent(input ? *static_cast<DEVMODEW* const*>(input) : nullptr, outSize, output);
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
        return takeDevModeCopy(inSize, input);
    case DOCUMENTEVENT_STARTDOC:
        return startDocEvent(inSize, input);
    case DOCUMENTEVENT_STARTPAGE:
        // Counted at the start of a page and reset at STARTDOCPOST, so the count is 1 when the
        // first page ends. drawPageText relies on this to recognise the first page.
        ++m_pageCount;
        return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE: {
        // Painted at the end of the page, over what the application has drawn. The job keys are
        // told of the page's end even when painting failed; the answer reports the painting alone.
        const int drawn = drawPageText(dc);
        m_jobKeys.endPage(*this, settings());
        return drawn >= 1 ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
    }
    case DOCUMENTEVENT_ENDDOCPRE:
        (void)sendEndDocEscape(dc, 1);
        return 0;
    case DOCUMENTEVENT_ABORTDOC:
        m_jobKeys.abortDoc(*this, settings());
        return 0;
    case DOCUMENTEVENT_ENDDOCPOST:
        m_jobKeys.endDoc(*this, settings());
        return 0;
    case DOCUMENTEVENT_STARTDOCPOST:
        (void)beginPageText();
        m_pageCount = 0;
        return 0;
    default:
        return 0;
    }
}

// The caller's slot is cleared first, so after a failure it holds null and not an old pointer.
// Having no DEVMODE is a success with a null copy, which takeDevModeCopy accepts later.
int GNTPrinterInterface::copyDevModeEvent(const DEVMODEW* devmode, ULONG outSize, void* output)
{
    if (output == nullptr || outSize < sizeof(DEVMODEW*)) return DOCUMENTEVENT_FAILURE;
    auto** copy = static_cast<DEVMODEW**>(output);
    *copy = nullptr;
    if (devmode == nullptr) return DOCUMENTEVENT_SUCCESS;
    *copy = copyDevModeForDriver(devmode, applicationFlags(), localZoneMinutes(std::time(nullptr)));
    return *copy ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

// Counterpart of copyDevModeEvent. The copy may be freed only after loadSettings has read it, and
// it is freed even when loading fails; the caller's pointer is then cleared so that it cannot be
// freed again. The settings put in place here serve the later events of the job.
int GNTPrinterInterface::takeDevModeCopy(ULONG inSize, void* input)
{
    if (input != nullptr && inSize < sizeof(DEVMODEW*)) return DOCUMENTEVENT_FAILURE;
    auto** copy = static_cast<DEVMODEW**>(input);
    const int loaded = loadSettings(copy ? *copy : nullptr);
    GAttributeComposite* current = loaded != 0 ? currentSettings() : nullptr;
    if (current) setSettings(current);
    if (copy) {
        freeDevModeCopy(*copy);
        *copy = nullptr;
    }
    return current ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

int GNTPrinterInterface::startDocEvent(ULONG inSize, void* input)
{
    if (isServerConnection() != 1) (void)probeWriteAccess();
    delete fontSources();
    if (writeHandle() != nullptr) {
        setWriteMode(0);
        (void)closePrinter();
    }
    const DOCINFOW* document = nullptr;
    // An input that is missing or too short just leaves the document null here, and the event
    // still succeeds.
    if (input != nullptr && inSize >= sizeof(DOCINFOW*)) document = *static_cast<DOCINFOW* const*>(input);
    m_jobKeys.startDoc(*this, settings(), document);
    return DOCUMENTEVENT_SUCCESS;
}

// Copies the DEVMODE and writes the application flags and the time zone into its private part. As
// many bytes are read as its two size words claim, so the source must really hold them. A DEVMODE
// of 220 bytes without a private part is padded with 44 zero bytes to 264, which makes room for
// those words; one of 1172 bytes is copied as it is. Null when memory runs out.
DEVMODEW* GNTPrinterInterface::copyDevModeForDriver(const DEVMODEW* devmode, uint32_t flags, int16_t zone)
{
    if (devmode == nullptr) return nullptr;
    const auto* image = reinterpret_cast<const uint8_t*>(devmode);
    const size_t given = size_t {DevModeLayout::getU16(image, DevModeLayout::kSize)} +
        DevModeLayout::getU16(image, DevModeLayout::kDriverExtraAt);
    const size_t size = std::max(given, kDocumentCopyMinimum);
    auto* bytes = static_cast<uint8_t*>(::operator new(size, std::nothrow));
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes, image, given);
    std::memset(bytes + given, 0, size - given);
    DevModeLayout::putU32(bytes, DevModeLayout::kAppFlags, flags);
    DevModeLayout::putI16(bytes, DevModeLayout::kTimeZone, zone);
    return reinterpret_cast<DEVMODEW*>(bytes);
}

// Matches the plain operator new of copyDevModeForDriver; `delete` or `free` would not pair with
// it. Null is allowed.
void GNTPrinterInterface::freeDevModeCopy(DEVMODEW* copy) { ::operator delete(copy); }

// Minutes east of UTC at that moment, daylight saving included: an offset of 19800 seconds gives
// 330, and -18000 gives -300. 0 when the time cannot be converted.
int16_t GNTPrinterInterface::localZoneMinutes(std::time_t when)
{
    std::tm local {};
    if (localtime_r(&when, &local) == nullptr) return 0;
    return static_cast<int16_t>(local.tm_gmtoff / 60);
}

// Takes the current settings anew, then acts only when they have the backs printed by hand. The
// flag travels to the rendering driver in an escape record, and the value 1 also brings up the
// dialog. The result is 1 either way, whatever the escape answers.
int GNTPrinterInterface::sendEndDocEscape(HDC dc, int flag)
{
    if (GAttributeComposite* current = currentSettings()) setSettings(current);
    const GAttributeComposite* working = settings();
    if (SettingsTree::printsBacksByHand(working)) {
        const auto record = PrivateEscape::record(PrivateEscape::kManualDuplexTag, static_cast<uint32_t>(flag), 0);
        (void)ExtEscape(dc, static_cast<int>(PrivateEscape::kManualDuplexFirstHalf), static_cast<int>(record.size()),
            reinterpret_cast<const char*>(record.data()), 0, nullptr);
        if (flag == 1) (void)endOfDocumentDialog();
    }
    return 1;
}

// Shows a single page outside a property sheet host, with a request of its own so that
// m_sheetRequest is untouched. As no host exists, the module serves as its handle and hostStub as
// its callback. The sheets object must be gone before the request is freed, and a write handle
// still open afterwards is closed. Without a request no page is shown.
int GNTPrinterInterface::endOfDocumentDialog()
{
    PROPSHEET_REQUEST* request = makeSheetRequest();
    if (request != nullptr) {
        auto sheets = std::make_unique<GPlugInPropertySheets>();
        request->hostSheet = reinterpret_cast<HANDLE>(interfaceLibraryModule());
        request->hostCallback = &GNTPrinterInterface::hostStub;
        request->sheetKind = UI_SHEET_DOCUMENT;
        request->flags = 0;
        (void)sheets->showPages(request, UI_SINGLE_PAGE_INDEX);
        (void)sheets->destroyPages(request);
        sheets.reset();
        freeSheetRequest(request);
    }
    if (writeHandle() != nullptr) {
        setWriteMode(0);
        (void)closePrinter();
    }
    return 1;
}

// Hands back the first of its two message parameters, so a caller that passes in a value gets that
// value as the host's answer.
LONG_PTR GNTPrinterInterface::hostStub(HANDLE, UINT, LPARAM first, LPARAM) { return first; }

// Decides once per document whether a watermark is painted and prepares it. It starts from off, so
// a missing choice, a page value other than 0 (every page) or 1 (first page), an empty name or an
// unknown definition leave it off. The result is 1 in each case.
int GNTPrinterInterface::beginPageText()
{
    m_pageTextMode = ePageText_Off;
    const GAttributeComposite* working = settings();
    const GAttributeComposite* job = SettingsTree::jobSettings(working);
    const GAttributeComposite* choice = SettingsTree::watermarkChoice(working);
    if (choice == nullptr) return 1;
    if (const auto pages = pageTextNumber(choice, eAttr_WatermarkPages)) {
        if (*pages == 0) m_pageTextMode = ePageText_EveryPage;
        if (*pages == 1) m_pageTextMode = ePageText_FirstPage;
        // Has to be known before setPageText, which works the colour out from it.
        m_pageTextGrey = pageTextNumber(job, eAttr_RenderOption585) == 1;
    }
    const auto* name = dynamic_cast<const GStringAttribute*>(choice->findByKey(eAttr_WatermarkName));
    // The comparison is with an optional, and an empty one differs from 0. A missing kind
    // therefore switches the watermark off just as a kind other than 0 does.
    if (pageTextNumber(choice, eAttr_WatermarkKind) != 0 || name == nullptr || name->value().isNull() ||
        name->value().length() == 0)
        m_pageTextMode = ePageText_Off;
    if (m_pageTextMode == ePageText_Off) return 1;

    if (const GAttributeComposite* definition = SettingsTree::watermarkDefinition(working, name->value())) {
        (void)setPageText(*definition);
        return 1;
    }
    m_pageTextMode = ePageText_Off;
    return 1;
}

// A page that needs no text counts as success. When the DC's state cannot be saved nothing is
// painted either, because the changes below could not be undone. The origins are set to 0 so that
// positions count from the page's corner, and top-left alignment is what paintPageText computes
// its position for.
int GNTPrinterInterface::drawPageText(HDC dc)
{
    if (m_pageTextMode != ePageText_EveryPage && (m_pageTextMode != ePageText_FirstPage || m_pageCount != 1)) return 1;
    const int saved = SaveDC(dc);
    if (saved == 0) return 1;
    (void)SetGraphicsMode(dc, GM_COMPATIBLE);
    (void)SetViewportOrgEx(dc, 0, 0, nullptr);
    (void)SetWindowOrgEx(dc, 0, 0, nullptr);
    (void)SetTextAlign(dc, TA_TOP | TA_LEFT);
    const int result = paintPageText(dc);
    (void)RestoreDC(dc, saved);
    return result;
}

// Turns a stored definition into the record that paintPageText uses. The font is reset first
// because the record is reused from one document to the next. Missing numbers count as 0, but a
// missing character set leaves DEFAULT_CHARSET.
int GNTPrinterInterface::setPageText(const GAttributeComposite& definition)
{
    if (!m_pageText) m_pageText = std::make_unique<PageText>();
    PageText& record = *m_pageText;
    record.font = LOGFONTW {};
    record.font.lfCharSet = DEFAULT_CHARSET;
    record.font.lfOutPrecision = OUT_TT_PRECIS;

    const auto wide = [&](int32_t key) {
        const auto* held = dynamic_cast<const GStringAttribute*>(definition.findByKey(key));
        RWWString text;
        if (held == nullptr || held->value().isNull() || NarrowToWide(held->value(), text) != 1)
            return std::u16string();
        std::u16string value = text.str();
        // Ends the text at its first null character, so a stored terminator or padding is neither
        // measured nor printed.
        return value.substr(0, value.find(u'\0'));
    };
    const auto number = [&](int32_t key) { return pageTextNumber(&definition, key).value_or(0); };
    record.text = wide(eAttr_WatermarkText);
    // Cut to 31 characters: the field holds 32 and the last must stay the zero that the reset font
    // has there.
    const std::u16string face = wide(eAttr_WatermarkFont).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), record.font.lfFaceName);
    if (const auto charSet = pageTextNumber(&definition, eAttr_WatermarkCharSet))
        record.font.lfCharSet = static_cast<BYTE>(*charSet);
    const int16_t style = number(eAttr_WatermarkFontStyle);
    // The style holds one bit per property: 1 bold, 2 italic, 4 underline, 8 strike-out. A style
    // of 5 is bold and underlined.
    record.font.lfWeight = (style & 1) ? FW_BOLD : 0;
    record.font.lfItalic = (style >> 1) & 1;
    record.font.lfUnderline = (style >> 2) & 1;
    record.font.lfStrikeOut = (style >> 3) & 1;
    record.font.lfWidth = number(eAttr_WatermarkValue392);
    record.size = number(eAttr_WatermarkValue390);
    record.angleMode = number(eAttr_WatermarkValue393);
    record.angle = number(eAttr_WatermarkValue394);
    record.shade = number(eAttr_WatermarkShade);
    record.color = pageTextColor(m_pageTextGrey, number(eAttr_WatermarkRed) != 0, number(eAttr_WatermarkGreen) != 0,
        number(eAttr_WatermarkBlue) != 0, record.shade);
    return 1;
}

// Paints the prepared text centred on the printable area. The size in pixels, the angle and the
// position depend on the DC and are worked out anew for each page painted. It gives 0 only when no
// record was prepared.
int GNTPrinterInterface::paintPageText(HDC dc)
{
    if (!m_pageText) return 0;
    PageText& record = *m_pageText;
    const int width = GetDeviceCaps(dc, HORZRES);
    const int height = GetDeviceCaps(dc, VERTRES);
    const int escapement = pageTextEscapement(record.angleMode, record.angle, width, height);
    // GDI counts in tenths of a degree, so 53 degrees become 530. Both fields get the same value
    // because the compatible graphics mode set by drawPageText does not allow them to differ.
    record.font.lfEscapement = record.font.lfOrientation = 10 * escapement;
    // Points to pixels: size 48 at 600 dots per inch gives -400. The minus sign asks GDI for that
    // character height without the internal leading.
    record.font.lfHeight = -MulDiv(record.size, GetDeviceCaps(dc, LOGPIXELSY), 72);

    const int charExtra = GetTextCharacterExtra(dc);
    const int mapMode = GetMapMode(dc);
    const COLORREF textColor = GetTextColor(dc);
    const int bkMode = GetBkMode(dc);
    (void)SetMapMode(dc, MM_TEXT);
    HFONT font = CreateFontIndirectW(&record.font);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    (void)SetTextColor(dc, record.color);
    (void)SetBkMode(dc, TRANSPARENT);
    (void)SetTextCharacterExtra(dc, 0);

    const int length = static_cast<int>(record.text.size());
    // Measured after the font is selected and MM_TEXT is set, so the extent is in pixels of the
    // font that will be drawn. It is the size of the unturned text; the turn is applied below.
    SIZE extent {};
    (void)GetTextExtentPoint32W(dc, record.text.c_str(), length, &extent);
    // Moves from the page's centre back to the text's top-left corner, along the turned axes, with
    // y growing downwards. On a page of 4800 by 6600 with text of 1200 by 200, an angle of 0 gives
    // (1800, 3200). At 90 degrees the text runs upwards from about (2300, 3900).
    const double turn = escapement * M_PI / 180.0;
    record.position.x =
        static_cast<LONG>(width / 2 - std::sin(turn) * extent.cy / 2.0 - std::cos(turn) * extent.cx / 2.0);
    record.position.y =
        static_cast<LONG>(std::sin(turn) * extent.cx / 2.0 - std::cos(turn) * extent.cy / 2.0 + height / 2);

    const int saved = SaveDC(dc);
    HRGN page = CreateRectRgn(0, 0, width, height);
    (void)SelectClipRgn(dc, page);
    // SelectClipRgn works with a copy of the region, so this one can be deleted at once.
    DeleteObject(page);
    // The two escape records form a bracket: 1 switches the colour override on before the text and
    // 0 switches it off after it. Leaving before the second one would let the override reach later
    // drawing.
    const auto before = PrivateEscape::record(PrivateEscape::kColourOverrideGuard, 1, record.color);
    (void)ExtEscape(dc, static_cast<int>(PrivateEscape::kColourOverride), static_cast<int>(before.size()),
        reinterpret_cast<const char*>(before.data()), 0, nullptr);
    (void)ExtTextOutW(
        dc, record.position.x, record.position.y, 0, nullptr, record.text.c_str(), static_cast<UINT>(length), nullptr);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
    (void)SetTextColor(dc, textColor);
    (void)SetMapMode(dc, mapMode);
    (void)SetTextCharacterExtra(dc, charExtra);
    (void)SetBkMode(dc, bkMode);
    const auto after = PrivateEscape::record(PrivateEscape::kColourOverrideGuard, 0, record.color);
    (void)ExtEscape(dc, static_cast<int>(PrivateEscape::kColourOverride), static_cast<int>(after.size()),
        reinterpret_cast<const char*>(after.data()), 0, nullptr);
    if (saved != 0) (void)RestoreDC(dc, saved);
    return 1;
}

// The chosen components are full and the others take the shade, so a larger shade gives a paler
// tint: red at shade 200 is (255, 200, 200). With none or all three chosen, or with grey asked
// for, the result is the shade in all three components. Just the low eight bits of the shade
// count.
COLORREF GNTPrinterInterface::pageTextColor(bool grey, bool red, bool green, bool blue, int16_t shade)
{
    const BYTE s = static_cast<BYTE>(shade);
    if (grey || (red == green && green == blue)) return RGB(s, s, s);
    // A pure red at full shade is softened so that it stays a tint.
    const BYTE other = red && !green && !blue && s == 255 ? 232 : s;
    return RGB(red ? 255 : other, green ? 255 : other, blue ? 255 : other);
}

// The angle in whole degrees, counter-clockwise, with the fraction cut off. On a page of 4800 by
// 6600 the diagonal is about 53.97 degrees, so mode 1 gives 53 and mode 3, the falling diagonal,
// gives 306. Mode 4 takes the stored angle, and other modes give level text. A width of 0 counts
// as a diagonal of 0 and avoids the division.
int GNTPrinterInterface::pageTextEscapement(int16_t angleMode, int16_t angle, int width, int height)
{
    const double diagonal = width > 0 ? std::atan2(static_cast<double>(height) / width, 1.0) * 180.0 / M_PI : 0.0;
    double degrees = 0;
    switch (angleMode) {
    case 1:
        degrees = diagonal;
        break;
    case 2:
        degrees = 90;
        break;
    case 3:
        degrees = -diagonal < 0 ? 360 - diagonal : -diagonal;
        break;
    case 4:
        degrees = angle;
        break;
    default:
        break;
    }
    return static_cast<int>(degrees);
}

// Builds a request that owns its platform record and its own settings tree, so edits in the sheet
// touch nothing else until they are stored. The parts stay in owning pointers until nothing can be
// missing, so an early return leaks nothing. Null when there are no current settings, no factory
// or no memory. The request refers to this object and must not outlive it.
PROPSHEET_REQUEST* GNTPrinterInterface::makeSheetRequest()
{
    std::unique_ptr<PROPSHEET_REQUEST> request(new (std::nothrow) PROPSHEET_REQUEST {});
    std::unique_ptr<GPlatformInfo> platform(new (std::nothrow) GPlatformInfo);
    std::unique_ptr<GAttributeComposite> settings(currentSettings());
    GOSFactory* factory = GOSFactory::instance();
    if (!request || !platform || !settings || factory == nullptr) return nullptr;
    factory->platformInfo(*platform);
    // Tells the pages, as 1 or 0 in the request's tree, whether at least one provider offers
    // device queries.
    SetAttributeNumber(settings.get(), eAttr_DeviceQueriesAvailable,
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

// Frees what makeSheetRequest handed over, the platform record and the settings tree. The driver,
// the device model and the module are borrowed and stay. Null is accepted, which endSheet relies
// on.
void GNTPrinterInterface::freeSheetRequest(PROPSHEET_REQUEST* request)
{
    if (request == nullptr) return;
    delete request->platform;
    delete request->settings;
    delete request;
}

// Writes the configuration's font list file as the path of the DIMM storage. Nothing is written
// when the configuration names no file. The flag for mass storage fonts is only ever raised here;
// a configuration value of 0 leaves the stored flag unchanged.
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
    if (AttributeNumber(SettingEntry(config, eAttr_MassStorageFonts)).value_or(0) != 0)
        (void)SetHasMassStorageFonts(1, *store);
    (void)SetFontStoragePath(*store, kInterfaceDimmStorage, path);
}

// Refreshes the local font list files from the server of a connection. The printer opened is this
// object's own; the name passed in serves to find the server. No files are copied when the name
// has no server part or the server's share has no path on this host.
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
    // The part before the last backslash: "\\server\printer" gives "\\server", and a name without
    // a backslash gives an empty server, which ends in no copying.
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
        // The path comes from stored settings and names the file to be replaced, so it is used
        // only when it lies directly in the local driver directory. An unset storage has an empty
        // name and is skipped here too.
        if (base.empty() || !interfaceDirectlyIn(target, localDirectory)) continue;
        const auto content =
            kv::platform::readWholeFile(*serverDirectory / kv::platform::utf16ToUtf8(base), kInterfaceMaxListFile);
        // Replaced only once the server's file has been read whole and within the size limit. When
        // that fails the local file stays, and the loop goes on with the next storage.
        if (content) (void)kv::platform::replaceFile(localDirectory / target.filename(), *content);
    }

    // The caller's handle serves the rest of the call.
    (void)replacePrinterHandle(given);
    ClosePrinter(opened);
}
