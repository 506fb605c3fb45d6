/*
 * Shows the state of the current printer and keeps one status object per printer port.
 * MakePrinterStatus builds these objects from the application's printer list and gives each a
 * hidden-from-this-class trap window whose dialog procedure belongs to CPrinterStatus. The
 * application holds the current printer's index; CurrentPrinterStatus turns it into a status
 * object by port name, and drawing, the status line and most commands go through that lookup.
 * SelectPrinter moves the display from one object to another, and OnSetActive calls it when the
 * printer was changed elsewhere.
 */
#include "toolbox/app/CStatusPage.h"

#include "platform/kvcommon/CSSystem.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CAlertSettingsDialog.h"
#include "toolbox/app/CCartridgeDialog.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CStoreDialog.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/ResourceLookups.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPenPicture = 1620;
constexpr int kBatteryPicture = 1625;
constexpr int kSupplyLevelPictures = 1606;  // 1606 and 1607
constexpr UINT kStatusHelpTopic = 702;
constexpr int kLinkCursor = 2645;
constexpr COLORREF kLinkColour = 0xFF0000;
constexpr COLORREF kLinkHighlight = 0x0000FF;
constexpr uint32_t kWebHostSize = 50;

}  // namespace

CStatusPage::CStatusPage(int templateId, int titleId, HMODULE module)
    : CToolboxPage(0, templateId, titleId, module, kHelpMap)
{
    char computer[80] = {}, user[80] = {};
    CSGetComputerName(computer, sizeof computer);
    CSGetDefaultUserName(user, sizeof user);
    m_computerName = computer;
    m_userName = user;
    // The tag is the tail of a job ID generated from both names, so it is made only when both are
    // known. The length check keeps the start offset from pointing past the end of a short ID.
    if (computer[0] && user[0]) {
        char job[40] = {};
        CSGenerateJobID(
            job, computer, static_cast<DWORD>(std::strlen(computer)), user, static_cast<DWORD>(std::strlen(user)));
        if (std::strlen(job) > kJobTagStart) m_jobOwnerTag = job + kJobTagStart;
    }
    ReadAlertSettings();
}

CStatusPage::~CStatusPage() { DeletePrinterStatus(); }

void CStatusPage::ReadAlertSettings()
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    uint32_t defaults = LookupResourcePair(m_module, kPairTable, kAlertSettingsDialog);
    const struct {
        const char* name;
        uint32_t bit;
        uint32_t AlertSettings::*field;
    } settings[] = {
        {"All Users", 0x4, &AlertSettings::allUsers},
        {"AudioAlert", 0x2, &AlertSettings::audioAlert},
        {"Display Error Messages", 0x1, &AlertSettings::displayErrorMessages},
        {"Send Mail", 0x400, &AlertSettings::sendMail},
        {"Paper", 0x10, &AlertSettings::paper},
        {"Ink", 0x80, &AlertSettings::ink},
        {"Warnings", 0x40, &AlertSettings::warnings},
        {"Hardware", 0x20, &AlertSettings::hardware},
    };
    // Each default is one bit of the resource value and is handed to the store as the starting
    // value. Defaults of 0x83, which is 0x80 + 0x2 + 0x1, turn on Ink, AudioAlert and Display
    // Error Messages and leave the other five at 0. A setting that cannot be retrieved keeps the
    // value its field already has.
    for (const auto& setting : settings) {
        WORD value = (defaults & setting.bit) ? 1 : 0;
        if (store.RetrieveOrStoreWord(setting.name, &value)) m_alerts.*setting.field = value;
    }
}

// Matches by port name, because the printer list and the status objects are separate collections
// with no shared index. An index of -1 is raised to 0, so with no current printer the first one is
// used. The result is null when no object has that port.
CPrinterStatus* CStatusPage::CurrentPrinterStatus()
{
    CToolboxApp* app = CToolboxApp::Instance();
    PrinterPortInfo* current = app ? app->Printer(static_cast<uint32_t>(std::max(app->CurrentPrinter(), 0))) : nullptr;
    if (!current) return nullptr;
    for (const auto& status : m_statusObjects) {
        PrinterPortInfo* entry = status->PortEntry();
        if (entry && std::strncmp(entry->PortName, current->PortName, sizeof entry->PortName) == 0) return status.get();
    }
    return nullptr;
}

CPrinterStatus* CStatusPage::FindPrinterStatus(const PrinterPortInfo* entry)
{
    if (!entry) return nullptr;
    for (const auto& status : m_statusObjects) {
        PrinterPortInfo* own = status->PortEntry();
        // The object's own entry is checked with IsValidPortInfo before its port name is read, so
        // an object whose entry fails the check is not found.
        if (own && IsValidPortInfo(own) && std::strncmp(own->PortName, entry->PortName, sizeof own->PortName) == 0)
            return status.get();
    }
    return nullptr;
}

// With a valid status, the model "K1" and an empty text, the line is "K1", a line break and the
// ready text. For a file port or an invalid status the given text is ignored and the message names
// the port. PortEntry is not null here, since CurrentPrinterStatus returns only objects that have
// an entry.
void CStatusPage::SetStatusLine(const char* text)
{
    CPrinterStatus* status = CurrentPrinterStatus();
    if (!status) return;
    std::string line;
    if (status->StatusValid() && status->PortType() != ePort_FILE) {
        std::string model = status->PrintModel();
        if (!model.empty()) line = model + "\r\n";
        line += text && *text ? std::string(text) : LoadModuleString(m_module, toolbox_strings::kReady);
    } else {
        line =
            FormatOneText(LoadModuleString(m_module, toolbox_strings::kNoStatus, 512), status->PortEntry()->PortName);
    }
    SendDlgItemMessageA(m_window, kStatusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CStatusPage::SelectPrinter(HWND window, int index)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app || !app->PrintersConnected()) return;
    // Must be read before SetCurrentPrinter, because CurrentPrinterStatus follows the
    // application's index and would then return the new printer.
    CPrinterStatus* previous = CurrentPrinterStatus();
    CPrinterStatus* next = FindPrinterStatus(app->Printer(static_cast<uint32_t>(std::max(index, 0))));
    if (next && next->PortType() == ePort_FILE) {
        // The index changes first, since SetStatusLine writes the line of whichever printer is
        // current.
        app->SetCurrentPrinter(index);
        next->HideFeatureControls();
        next->ShowNotAvailable(window);
        SetStatusLine(next->GetStatusText().c_str());
        return;
    }
    if (next) {
        app->WaitForPrinterList(INFINITE);
        next->SetOnDisplay(true);
        next->Refresh();
        // Choosing the same printer again must not take it off the display, hence the comparison.
        if (previous && previous != next) previous->SetOnDisplay(false);
        app->ReleasePrinterList();
    }
    app->SetCurrentPrinter(index);
}

// Every object gets its Destroy call before any of them is freed. The page's destructor runs this,
// and an exception leaving a destructor would terminate the program, so a failure is reported and
// the process exits with code 1, without running static destructors.
void CStatusPage::DeletePrinterStatus()
{
    try {
        for (auto& status : m_statusObjects)
            status->Destroy();
        m_statusObjects.clear();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvtbox: the printer status objects could not be deleted: %s\n", error.what());
        std::_Exit(1);
    }
}

// Can run again when printers have been added: entries that already have a status object are
// skipped, and so are objects that already have a trap window. The lookup goes by port name, so a
// second entry on the same port gets no object of its own.
void CStatusPage::MakePrinterStatus(HWND window)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app) return;
    for (uint32_t index = 0; index < app->PrinterCount(); ++index) {
        PrinterPortInfo* entry = app->Printer(index);
        if (!entry || FindPrinterStatus(entry)) continue;
        auto status = std::make_unique<CPrinterStatus>(entry);
        status->LoadCapabilities();
        m_statusObjects.push_back(std::move(status));
    }
    if (CPrinterStatus* current = CurrentPrinterStatus()) current->SetOnDisplay(true);
    m_bus = Bus::Instance();
    const void* trapTemplate = LoadDialogTemplate(m_module, static_cast<uint32_t>(m_templateId));
    if (!trapTemplate) return;
    for (const auto& status : m_statusObjects) {
        if (status->TrapWindow()) continue;
        // The page window is set before the dialog is created, because the dialog procedure
        // already receives messages during creation.
        status->SetPageWindow(window);
        if (!CreateDialogIndirectParamA(m_module, trapTemplate, app->MainWindow(), CPrinterStatus::StatusDialogProc,
                reinterpret_cast<LPARAM>(status.get())))
            return;
    }
}

INT_PTR CStatusPage::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam)
{
    CToolboxPage::OnInitDialog(window, wParam, lParam);
    ShowWindow(GetDlgItem(window, kNotAvailable), SW_HIDE);
    ShowWindow(GetDlgItem(window, kReconnect), SW_HIDE);
    MakePrinterStatus(window);
    CToolboxApp* app = CToolboxApp::Instance();
    PrinterPortInfo* first = app ? app->Printer(0) : nullptr;
    char address[kWebHostSize] = {};
    if (first) GetStrDataFromSPC(first->RealName, eCapItem_WebHost, address, sizeof address);
    // The link opens its own text, the maker's web site.
    MakeHyperlink(window, kWebLink, kLinkCursor, address, TRUE, kLinkColour, kLinkHighlight, nullptr);
    return 1;
}

int CStatusPage::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (CToolboxPage::OnDrawItem(item)) return 1;
    CPrinterStatus* status = CurrentPrinterStatus();
    if (!item || !status) return 0;
    int id = static_cast<int>(item->CtlID);
    if (id == kPenPicture) return status->DrawPenType(item);
    if (id == kBatteryPicture) return status->DrawBatteryLevel(item);
    // The two kinds of picture exclude each other. Cartridge controls are numbered from
    // kCartridges and give the indexes 0 to 3; without cartridges, control 1606 draws supply level
    // 0 and 1607 draws level 1.
    if (status->HasCartridges()) {
        if (id >= kCartridges && id < kCartridges + 4) return status->DrawCartridge(item, id - kCartridges);
    } else if (id == kSupplyLevelPictures || id == kSupplyLevelPictures + 1) {
        return status->DrawSupplyLevel(item, id - kSupplyLevelPictures);
    }
    return 0;
}

int CStatusPage::OnCommand(HWND window, WPARAM wParam, LPARAM)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app) return 0;
    switch (LOWORD(wParam)) {
    case kReconnect:
        app->RequestRefresh();
        return 1;
    case kPrinterPicture:
        if (CPrinterStatus* status = CurrentPrinterStatus()) status->ReshowAlertCard();
        return 1;
    case kPrinterList:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            int selected = SelectedPrinter();
            // Picking the printer that is already current is ignored, which spares a needless
            // refresh.
            if (selected != -1 && selected != app->CurrentPrinter()) SelectPrinter(window, selected);
            return 1;
        }
        return 0;
    case kAlertSettings: {
        CAlertSettingsDialog dialog;
        if (PrinterPortInfo* current = app->Printer(static_cast<uint32_t>(std::max(app->CurrentPrinter(), 0)))) {
            dialog.SetRealName(current->RealName);
            dialog.SetPortName(current->PortName);
        }
        dialog.ShowModal();
        return 1;
    }
    case kCartridgeInfo: {
        CPrinterStatus* status = CurrentPrinterStatus();
        if (!status) {
            MessageBoxA(window, "Could no receive the ink level information", "KV Printer", MB_OK);
            return 1;
        }
        CCartridgeDialog dialog;
        if (PrinterPortInfo* entry = status->PortEntry()) {
            dialog.SetRealName(entry->RealName);
            dialog.SetPortName(entry->PortName);
        }
        dialog.ShowModal();
        return 1;
    }
    // HELP_TCARD opens the help as a training card, whose buttons come back to this window as
    // WM_TCARD and reach OnTrainingCard.
    case kStatusHelp: {
        char helpFile[MAX_PATH];
        if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
            WinHelpA(window, helpFile, HELP_TCARD | HELP_CONTEXT, kStatusHelpTopic);
        return 1;
    }
    default:
        return 0;
    }
}

int CStatusPage::OnTrainingCard(HWND window, WPARAM action, LPARAM)
{
    // Action 1 blocks until the store dialog closes and then posts action 8 to the same window.
    // That message arrives as a separate call, which takes the second branch and closes the help.
    if (action == 1) {
        // Ordering supplies: the store, then the card is closed.
        CStoreDialog(window).ShowModal();
        PostMessageA(window, WM_TCARD, 8, 0);
    } else if (action == 8) {
        char helpFile[MAX_PATH];
        if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
            WinHelpA(window, helpFile, HELP_TCARD | HELP_QUIT, 0);
    }
    return 0;
}

int CStatusPage::OnSetActive(HWND window)
{
    // The list's selection is read before the base class runs, so the comparison uses what the
    // page showed when it was left. If the services page has set another printer since then, the
    // two differ and SelectPrinter brings this page up to date.
    int shown = SelectedPrinter();
    CToolboxPage::OnSetActive(window);
    CToolboxApp* app = CToolboxApp::Instance();
    int current = app ? app->CurrentPrinter() : -1;
    if (current != -1 && shown != current) SelectPrinter(window, current);
    return 0;
}

void CStatusPage::OnHelp()
{
    char helpFile[MAX_PATH];
    if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0) WinHelpA(m_window, helpFile, HELP_CONTEXT, 1);
}
