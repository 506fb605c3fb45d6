/*
 * Fills a dialog with the pictures, product numbers and expiry dates of four cartridges and draws
 * their ink levels. Opening it queries the current printer once and keeps the record and the
 * loaded bitmaps in members; the later owner-draw messages use those bitmaps, while the levels are
 * drawn by the printer status object itself. The buttons open help, the store or the retailer
 * choice, or send the printer a command. Each of these paths copes with having no current printer.
 */
#include "toolbox/app/CCartridgeDialog.h"

#include "platform/dc/DeviceContext.h"
#include "platform/kvcommon/CSString.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CRetailerDialog.h"
#include "toolbox/app/CStoreDialog.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/HttpDownload.h"
#include "toolbox/app/InkOrdering.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/TransparentBitmaps.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kCartridgeCount = 4;
// Cartridge 2 thus has its picture at 1008, its label at 1009 and its date at 1010. The ink levels
// do not use this step; their ids are consecutive.
constexpr int kControlStep = 4;      // picture, label and date of cartridge i at base + 4 i
constexpr UINT kLabelFormat = 1563;  // "%s" takes "KV No. " and the product number
constexpr UINT kDateFormat = 1564;   // "%s" takes the date
// The not-available text; string 1568 is the power text "mains" of the
// status display, so the ink levels' own not-available text stands here.
constexpr UINT kCartridgeNotAvailable = toolbox_strings::kNotAvailable;
constexpr int kPartNumberSize = 33;
constexpr UINT kCartridgeHelpTopic = 5;
constexpr uint16_t kPrinterCommandWriteId = 600;
constexpr uint32_t kPrinterCommandValue = 3;
constexpr int kShowStore = 1610;
constexpr int kChooseRetailer = 1697;
constexpr WORD kRetailerAskedBit = 0x4;  // "Refillo": do not ask at start again
// A COLORREF is laid out as 0x00BBGGRR, so this is dark red and not navy blue.
constexpr COLORREF kCartridgeKeyColour = 0x000080;

std::string cartridgeDate(const status_records::SupplyInfo& supplies, int cartridge, const std::string& format)
{
    uint16_t day = status_records::ExpiryDay(supplies, cartridge);
    uint16_t month = status_records::ExpiryMonth(supplies, cartridge);
    uint16_t year = status_records::ExpiryYear(supplies, cartridge);
    // A zero in any part counts as no date and gives an empty text, without the surrounding
    // format.
    if (!day || !month || !year) return {};
    char date[24];  // three 16-bit numbers and two separators
    // The month comes first: day 3, month 7, year 2005 becomes "07/03/2005".
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, year);
    return FormatOneText(format, date);
}

std::string cartridgeLabel(const status_records::SupplyInfo& supplies, int cartridge, const std::string& format)
{
    char part[kPartNumberSize] = {};
    CSChar2iChar(part, status_records::PartNumber(supplies, cartridge).c_str(), sizeof part);
    return FormatOneText(format, std::string("KV No. ") + part);
}

}  // namespace

CCartridgeDialog::CCartridgeDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

CCartridgeDialog::~CCartridgeDialog()
{
    // LoadBitmapA hands ownership to the caller, so each handle must be deleted here. Entries stay
    // null when the dialog opened without a printer or a bitmap was not found.
    for (HBITMAP bitmap : m_cartridges)
        if (bitmap) DeleteObject(bitmap);
}

// Adds the cartridge index, 0 to 3, to the first bitmap id of the kind: kind 3 with cartridge 2
// gives 178. Kinds 1 and 4 share one set, and an unlisted kind takes the set that starts at 185.
int CCartridgeDialog::PictureFor(uint8_t source, int cartridge)
{
    switch (source) {
    case 2:
        return 156 + cartridge;
    case 3:
        return 176 + cartridge;
    case 1:
    case 4:
        return 180 + cartridge;
    default:
        return 185 + cartridge;
    }
}

// Looked up afresh on each call and not kept, since the page's current printer can change or be
// absent between two messages.
CPrinterStatus* CCartridgeDialog::Printer()
{
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    return page ? page->CurrentPrinterStatus() : nullptr;
}

INT_PTR CCartridgeDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    HelpMap().Load(m_module, kHelpMap);
    CPrinterStatus* printer = Printer();
    if (!printer) {
        SetFocus(window);
        return 1;
    }
    printer->Refresh();
    std::string labelFormat = LoadModuleString(m_module, kLabelFormat);
    std::string dateFormat = LoadModuleString(m_module, kDateFormat);
    std::string notAvailable = LoadModuleString(m_module, kCartridgeNotAvailable);
    bool read = printer->QueryPrinter(status_records::kQueryCartridges, m_supplies.data(), m_supplies.size()) != 0;
    // Clears whatever a failed query may have left behind, so that the pictures are not chosen
    // from a partial record.
    if (!read) m_supplies = {};
    HMODULE services = CToolboxResources::ServicesResources();
    for (int i = 0; i < kCartridgeCount; ++i) {
        int picture = PictureFor(status_records::Source(m_supplies, i), i);
        m_cartridges[i] = LoadBitmapA(services, MAKEINTRESOURCEA(static_cast<WORD>(picture)));
        // A failed query puts the not-available text where the product number would stand and
        // leaves the date blank.
        std::string label =
            read ? cartridgeLabel(m_supplies, i, labelFormat) : FormatOneText(labelFormat, notAvailable);
        std::string date = read ? cartridgeDate(m_supplies, i, dateFormat) : std::string();
        SetDlgItemTextA(window, kFirstLabel + kControlStep * i, label.c_str());
        SetDlgItemTextA(window, kFirstDate + kControlStep * i, date.c_str());
    }
    SetFocus(window);
    return 1;
}

// The control id decides what is drawn: 1004 is the picture of cartridge 1, 977 the level of
// cartridge 2. The base class gets each item afterwards, handled here or not.
void CCartridgeDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (!item) return;
    int id = static_cast<int>(item->CtlID);
    for (int i = 0; i < kCartridgeCount; ++i)
        if (id == kFirstPicture + kControlStep * i && m_cartridges[i])
            DrawTransparentBitmap(m_cartridges[i], item->hDC, kCartridgeKeyColour, item->rcItem.left, item->rcItem.top);
    CPrinterStatus* printer = Printer();
    // The range test keeps the index passed to DrawCartridge within 0 to 3.
    if (printer && printer->HasCartridges() && id >= kFirstLevel && id < kFirstLevel + kCartridgeCount) {
        // Until the printer's cartridge data were valid once, the text says so.
        if (!printer->DrawCartridge(item, id - kFirstLevel)) printer->ShowNotAvailable(window);
    }
    CToolboxDialog::OnDrawItem(window, item);
}

void CCartridgeDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    switch (commandId) {
    case IDHELP: {
        char helpFile[MAX_PATH];
        CToolboxApp* app = CToolboxApp::Instance();
        if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
            WinHelpA(app ? app->MainWindow() : nullptr, helpFile, HELP_CONTEXT, kCartridgeHelpTopic);
        return;
    }
    case kPrinterCommand:
        // With no current printer the button does nothing.
        if (CPrinterStatus* printer = Printer()) {
            uint32_t value = kPrinterCommandValue;
            printer->SetValue(kPrinterCommandWriteId, &value, sizeof value);
        }
        return;
    case kShowStore:
        CStoreDialog(window, m_module).ShowModal();
        return;
    case kChooseRetailer: {
        // The retailer dialog may then ask again.
        LONG error = 0;
        PerToolbox store(&error);
        WORD refillo = 0;
        // Only bit 0x4 is cleared and the others are kept: 0x6 becomes 0x2. The word is written
        // back only after a successful read, and the retailer dialog opens either way.
        if (!error && store.RetrieveOrStoreWord("Refillo", &refillo))
            store.StoreWord("Refillo", static_cast<WORD>(refillo & ~kRetailerAskedBit));
        CRetailerDialog(window, RetailerListPath(), m_module).ShowModal();
        return;
    }
    default:
        CToolboxDialog::OnCommand(window, commandId, control, notification);
    }
}
