/*
 * Offers the current printer's services and starts the one the user clicks. The capability
 * record's feature flags decide at initialisation which rows of kRows are shown, and the same
 * table later maps a click on a label to its button. Button commands and label clicks meet in
 * StartService, which hands the job to the application's worker, or in RunCommTest, which queries
 * the printer on the calling thread. Both handlers drop the result, so a click while a service is
 * running starts nothing.
 */
#include "toolbox/app/CServicesPage.h"

#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CServiceWorker.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/StatusRecords.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/BusRecords.h"

#include <string>

namespace {

constexpr UINT kAlignText = 1823, kCleanText = 1824, kAlignTextAlternative = 1850, kCleanTextAlternative = 1851;
constexpr UINT kNotPassed = 642, kPassed = 643, kModelLabel = 1674;
constexpr uint32_t kFeatureAlternativeTexts = 0x40;

// A row: its button, label and the feature flag that offers it.
struct Row {
    int button, label;
    uint32_t feature;
};
// The last value of each row is one bit of the feature flags. Flags of 0x13, which is 0x10 + 0x2 +
// 0x1, show the calibration, cleaning and alignment rows and hide the other two.
constexpr Row kRows[] = {
    {CServicesPage::kAlign, CServicesPage::kAlignLabel, 0x1},
    {CServicesPage::kClean, CServicesPage::kCleanLabel, 0x2},
    {CServicesPage::kSelfTest, CServicesPage::kSelfTestLabel, 0x4},
    {CServicesPage::kCommTest, CServicesPage::kCommTestLabel, 0x8},
    {CServicesPage::kCalibrate, CServicesPage::kCalibrateLabel, 0x10},
};

using CommTestEntry = int (*)(const char*, const char*, int, HWND);

// The control is disabled as well as hidden, because a hidden button that stays enabled can still
// be reached by its keyboard mnemonic.
void showControl(HWND window, int id, bool shown)
{
    HWND control = GetDlgItem(window, id);
    EnableWindow(control, shown);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

CServicesPage::CServicesPage(int templateId, int titleId, HMODULE module)
    : CToolboxPage(2, templateId, titleId, module, kHelpMap)
{ }

// The buttons are windows of their own and receive their own mouse messages, so the page's
// OnMouseMove covers only the labels. This filter compares the message's target window with each
// button instead.
int CServicesPage::HitButtons(const MSG* message)
{
    if (!message || !m_window) return 0;
    for (int id : {kAlign, kClean, kSelfTest, kCalibrate, kCommTest}) {
        if (message->hwnd == GetDlgItem(m_window, id)) {
            SetHandCursor();
            return 1;
        }
    }
    return 0;
}

// Also returns 0 when there is no application object or no current printer. The names are copied
// into strings before the worker gets them, and the service's dialogs are owned by the page's
// parent, not by the page.
int CServicesPage::StartService(int buttonId)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app) return 0;
    PrinterPortInfo* entry = app->CurrentPrinter() >= 0 ? app->Printer(app->CurrentPrinter()) : nullptr;
    if (app->ServiceWorker().Running()) return 0;
    std::string printer = entry ? entry->FriendlyName : "", port = entry ? entry->PortName : "";
    if (!entry) return 0;
    return app->ServiceWorker().Start(buttonId, printer, port, ::GetParent(m_window));
}

int CServicesPage::RunCommTest()
{
    CToolboxApp* app = CToolboxApp::Instance();
    // The failure text stands until the query answers, so a missing application, status page or
    // status object is reported in the same way as a silent printer.
    std::string text = LoadModuleString(m_module, kNotPassed, 1024);
    int passed = 0;
    CStatusPage* statusPage = app ? app->StatusPage() : nullptr;
    if (CPrinterStatus* status = statusPage ? statusPage->CurrentPrinterStatus() : nullptr) {
        status_records::HardwareInfo identity {};
        if (status->QueryPrinter(status_records::kQueryIdentity, identity.data(), identity.size())) {
            text = LoadModuleString(m_module, kPassed, 1024);
            // The query answers even when no field could be read: only a
            // model the printer told counts as passed.
            std::string model = status_records::PrintModel(identity);
            if (!model.empty()) {
                text += LoadModuleString(m_module, kModelLabel, 256) + ": " + model + "\r\n";
                passed = 1;
            }
        }
    }
    char path[MAX_PATH];
    HMODULE services = CToolboxApp::GetServicesLibraryPath(path, sizeof path) ? LoadLibraryA(path) : nullptr;
    // The result is displayed by the services library, so without it the test ends with nothing
    // shown.
    if (!services) return 1;
    auto show = reinterpret_cast<CommTestEntry>(GetProcAddress(services, "DisplayCommTestResult"));
    PrinterPortInfo* entry = app && app->CurrentPrinter() >= 0 ? app->Printer(app->CurrentPrinter()) : nullptr;
    if (show && entry) {
        std::string shown = FormatOneText(text, entry->PortName);
        show(entry->FriendlyName, shown.c_str(), passed, m_window);
    }
    // The library has to stay loaded until show returns, since its code runs inside that call.
    FreeLibrary(services);
    return 1;
}

INT_PTR CServicesPage::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam)
{
    CToolboxPage::OnInitDialog(window, wParam, lParam);
    CToolboxApp* app = CToolboxApp::Instance();
    PrinterPortInfo* entry = app && app->CurrentPrinter() >= 0 ? app->Printer(app->CurrentPrinter()) : nullptr;
    CapabilityRecord record = ReadCapabilityRecord(entry ? entry->RealName : nullptr);
    uint32_t flags = record.FeatureFlags();
    bool alternative = flags & kFeatureAlternativeTexts;
    for (const Row& row : kRows) {
        bool offered = flags & row.feature;
        showControl(window, row.button, offered);
        showControl(window, row.label, offered);
    }
    if (flags & 0x1)
        SetDlgItemTextA(window, kAlignLabel,
            LoadModuleString(m_module, alternative ? kAlignTextAlternative : kAlignText, 256).c_str());
    if (flags & 0x2)
        SetDlgItemTextA(window, kCleanLabel,
            LoadModuleString(m_module, alternative ? kCleanTextAlternative : kCleanText, 256).c_str());
    MakeWebSiteLink();
    // Fitting comes last because the alignment and cleaning labels may just have received other
    // texts.
    for (const Row& row : kRows)
        FitToText(GetDlgItem(window, row.label));
    return 1;
}

int CServicesPage::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    int id = LOWORD(static_cast<uintptr_t>(wParam));
    switch (id) {
    case kHelp:
        OnHelp();
        return 1;
    case kPrinterList:
        if (HIWORD(static_cast<uintptr_t>(wParam)) == CBN_SELCHANGE) {
            int chosen = SelectedPrinter();
            // A selection of -1 means that no printer is chosen, and the current one then stays.
            if (chosen != -1)
                if (CToolboxApp* app = CToolboxApp::Instance()) app->SetCurrentPrinter(chosen);
        }
        return 1;
    case kAlign:
    case kClean:
    case kSelfTest:
    case kCalibrate:
        StartService(id);
        return 1;
    case kCommTest:
        RunCommTest();
        return 1;
    default:
        return 0;
    }
}

int CServicesPage::OnLButtonDown(HWND window, WPARAM keys, LPARAM position)
{
    for (const Row& row : kRows) {
        // Labels are hit-tested by position in table order, and the first match alone is acted on.
        if (!HitControl(row.label, window, keys, position)) continue;
        if (row.button == kCommTest)
            RunCommTest();
        else
            StartService(row.button);
        return 1;
    }
    return 0;
}

int CServicesPage::OnMouseMove(HWND window, WPARAM keys, LPARAM position)
{
    for (const Row& row : kRows) {
        if (HitControl(row.label, window, keys, position)) {
            SetHandCursor();
            return 1;
        }
    }
    return 0;
}

void CServicesPage::OnHelp()
{
    CToolboxApp* app = CToolboxApp::Instance();
    char helpFile[MAX_PATH];
    if (app && GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
        WinHelpA(app->MainWindow(), helpFile, HELP_CONTEXT, kHelpTopic);
}
