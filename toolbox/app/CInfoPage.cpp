/*
 * Runs the toolbox page from which the user reaches printer information, help topics, the web
 * link, the usage report and the driver update. Button commands and clicks on the matching labels
 * both end in Run, which maps a control id to its action. The actions look up the current
 * printer's port entry and status object at the moment of use and give up or show an empty display
 * when one is missing. The feature flags read when the page opens later decide whether labels and
 * buttons react to the mouse.
 */
#include "toolbox/app/CInfoPage.h"

#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CCartridgeDialog.h"
#include "toolbox/app/CGaugeDialog.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/StatusRecords.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/UsageReportDialogs.h"
#include "toolbox/app/WebForms.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/QueryRecordLayout.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/ServiceProcedures.h"

#include <string>

namespace {

constexpr uint32_t kWebLinkChars = 256;
constexpr UINT kModel = 1674, kFirmware = 1667, kBoard = 1670, kPrintheads = 1565, kBothHeads = 1566, kOneHead = 1567,
               kNoHead = 1622, kLanguage = 1592;
// Each row is a control id and its help topic. The button and the label of a topic carry the same
// number: 4006 and 4024 both open topic 75.
constexpr int kTopicButtons[][2] = {{4006, 75}, {4007, 136}, {4008, 703}, {4027, 701}};
constexpr int kTopicLabels[][2] = {{4024, 75}, {4025, 136}, {4026, 703}, {4028, 701}};
constexpr uint32_t kFeatureStatusOnNetworkOnly = 0x200;

CPrinterStatus* currentStatus()
{
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    return page ? page->CurrentPrinterStatus() : nullptr;
}

PrinterPortInfo* currentEntry()
{
    CToolboxApp* app = CToolboxApp::Instance();
    // The sign is tested before the cast, since an index of -1 would otherwise turn into
    // 4294967295.
    return app && app->CurrentPrinter() >= 0 ? app->Printer(static_cast<uint32_t>(app->CurrentPrinter())) : nullptr;
}

}  // namespace

CInfoPage::CInfoPage(int templateId, int titleId, HMODULE module)
    : CToolboxPage(1, templateId, titleId, module, kHelpMap)
{ }

int CInfoPage::HitButtons(const MSG* message)
{
    // With plain labels the page gives no hand cursor at all; OnLButtonDown and OnMouseMove test
    // the same flag.
    if (!message || !m_window || (m_featureFlags & kFeaturePlainLabels)) return 0;
    for (int id : {4002, 4003, 4004, 4006, 4007, 4008, 4027, 1704, 989}) {
        if (message->hwnd == GetDlgItem(m_window, id)) {
            SetHandCursor();
            return 1;
        }
    }
    return 0;
}

// Builds one text from two independent queries. If the identity query fails its lines are left
// out, but the printheads are still reported, and the display opens even when the text is empty.
void CInfoPage::ShowHardwareInfo()
{
    CPrinterStatus* status = currentStatus();
    PrinterPortInfo* entry = currentEntry();
    if (!status || !entry) return;
    std::string text;
    status_records::HardwareInfo identity {};
    if (status->QueryPrinter(status_records::kQueryIdentity, identity.data(), identity.size())) {
        const struct {
            UINT label;
            std::string value;
            // Only the model label gets a separator from here; the other two run straight into
            // their values, so any spacing must be in the string resource.
            const char* separator;
        } lines[] = {
            {kModel, status_records::PrintModel(identity), ": "},
            {kFirmware, status_records::FirmwareVersion(identity), ""},
            {kBoard, status_records::BoardId(identity), ""},
        };
        for (const auto& line : lines)
            if (!line.value.empty())
                text += LoadModuleString(m_module, line.label, 256) + line.separator + line.value + "\r\n";
    }
    // The printheads are told by the valid fields of the second tray's record.
    status_records::TrayMediaInfo tray {};
    using namespace query_layout::TrayMediaInfo;
    // A failed query counts as no valid fields, which drops the printhead line below.
    const uint32_t heads = status->QueryPrinter(status_records::kQueryTray2, tray.data(), tray.size())
        ? status_records::TrayValidFields(tray)
        : 0;
    if (heads & kTrayRead) {
        // The count of printheads goes where the format has its "%d".
        std::string count = LoadModuleString(m_module, kPrintheads, 100);
        // The "%d" is replaced by hand, so the resource string is never used as a printf format,
        // and a string without it is kept as it is.
        if (size_t at = count.find("%d"); at != std::string::npos) count.replace(at, 2, "2");
        // The tests are ordered: without kTrayClear there is no head, whatever the other bit says;
        // with it, kIsTrayEmpty tells both heads from one.
        UINT which = !(heads & kTrayClear) ? kNoHead : (heads & kIsTrayEmpty) ? kBothHeads : kOneHead;
        text += count + LoadModuleString(m_module, which, 256) + "\r\n";
    }
    // Limits the text to 1023 characters, and the length passed on is that of the shortened text.
    text = text.substr(0, 1023);
    DisplayHardwareInfo(entry->FriendlyName, text.c_str(), static_cast<int>(text.size()), m_window);
}

// Shows the gauges when the head states can be read, and otherwise the hardware display with an
// empty text. An entry without a friendly name shows nothing.
void CInfoPage::ShowInkLevels()
{
    PrinterPortInfo* entry = currentEntry();
    if (!entry || !entry->FriendlyName[0]) return;
    CPrinterStatus* status = currentStatus();
    status_records::PrintHeadInfo levels {};
    if (status && status->QueryPrinter(status_records::kQueryHeadStates, levels.data(), levels.size())) {
        CGaugeDialog gauges(m_window, m_module);
        for (int gauge = 1; gauge <= 4; ++gauge) {
            // The head's state minus 4, as a signed value: 3 shows as -1.
            int32_t level = static_cast<int32_t>(status_records::HeadState(levels, gauge - 1)) - 4;
            // State 6 gives position 2, the cell at pixel 96. A level of -1 becomes 4294967295,
            // which lies past the strip, so CGaugeDialog draws no cell for it.
            gauges.SetGauge(gauge, static_cast<uint32_t>(level));
        }
        gauges.ShowModal();
        return;
    }
    DisplayHardwareInfo(entry->FriendlyName, "", 0, m_window);
}

void CInfoPage::ShowSupplies()
{
    // Tested here although the cartridge dialog finds the printer itself, because that dialog
    // would open empty without one.
    if (currentStatus()) {
        CCartridgeDialog cartridges(m_window, m_module);
        cartridges.ShowModal();
        return;
    }
    if (PrinterPortInfo* entry = currentEntry()) DisplayHardwareInfo(entry->FriendlyName, "", 0, m_window);
}

void CInfoPage::OpenWebLink()
{
    PrinterPortInfo* entry = currentEntry();
    std::string address = CapabilityString(entry ? entry->RealName : "", eCapItem_RegistrationUrl, kWebLinkChars);
    // A model without a registration address opens nothing.
    if (!address.empty()) OpenUrl(m_window, address.c_str());
}

// Asks for consent first, then gathers four records from the printer, writes them into a form and
// opens that form. Each step that fails or is refused ends the report there.
void CInfoPage::SendUsageReport()
{
    PrinterPortInfo* entry = currentEntry();
    if (!entry || !entry->FriendlyName[0]) return;
    WORD hidden = 0;
    {
        // The inner block closes the store before the modal notice opens. If the store cannot be
        // opened, hidden stays 0 and the notice is shown.
        LONG error = 0;
        PerToolbox store(&error);
        if (!error) store.RetrieveOrStoreWord("DonotShowWebBusDialog", &hidden);
    }
    if (!hidden) {
        CUsageNoticeDialog notice(m_window, m_module);
        // Any answer but OK stops here, before the printer is queried.
        if (notice.ShowModal() != IDOK) return;
    }
    CPrinterStatus* status = currentStatus();
    if (!status) return;
    status_records::HardwareInfo identity {};
    DeviceIdRecord deviceId {};
    NvramRecord nvram {};
    PageCountRecord pages {};
    // The && chain stops at the first failed query. The form needs all four records, so a partial
    // set leads to the unavailable dialog.
    bool read = status->QueryPrinter(status_records::kQueryIdentity, identity.data(), identity.size()) &&
        status->QueryPrinter(status_records::kQueryDeviceId, deviceId.data(), deviceId.size()) &&
        status->QueryPrinter(status_records::kQueryNvram, nvram.data(), nvram.size()) &&
        status->QueryPrinter(status_records::kQueryPageCount, pages.data(), pages.size());
    if (!read) {
        CUsageUnavailableDialog unavailable(m_window, m_module);
        unavailable.ShowModal();
        return;
    }
    std::string path;
    // The path is opened only once the form has been written.
    if (WriteWebAnalyzeForm(&identity, &deviceId, &nvram, entry, &pages, &path))
        ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CInfoPage::SendDriverUpdate()
{
    HMODULE services = CToolboxResources::ServicesResources();
    if (!m_module || !services) return;
    char path[MAX_PATH];
    HMODULE library = CToolboxApp::GetServicesLibraryPath(path, sizeof path) ? LoadLibraryA(path) : nullptr;
    // Only the presence of the export matters; it is not called. The result is kept as a bool, so
    // the library can be freed before it is used.
    bool offered = library && GetProcAddress(library, "ShowDriverInfo");
    if (library) FreeLibrary(library);
    if (!offered) return;
    std::string language = LoadModuleString(m_module, kLanguage, 80);
    // The fields are joined by semicolons in a fixed order: flag, driver list, language.
    WriteDriverUpdateForm("flag=N;driver=" + GetInstalledDriverList() + ";language=" + language);
}

INT_PTR CInfoPage::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam)
{
    CToolboxPage::OnInitDialog(window, wParam, lParam);
    PrinterPortInfo* entry = currentEntry();
    CapabilityRecord record = ReadCapabilityRecord(entry ? entry->RealName : nullptr);
    // Kept in a member because the mouse handlers consult the flags long after the record is gone.
    m_featureFlags = record.FeatureFlags();
    if (record.StatusFeatures() & kStatusInkLevels) {
        for (int id : {kInkLevels, kInkLevelsLabel}) {
            EnableWindow(GetDlgItem(window, id), TRUE);
            ShowWindow(GetDlgItem(window, id), SW_SHOW);
        }
    }
    MakeWebSiteLink();
    for (int id : {4021, 4023, 4022, 4024, 4025, 4026, 4028, 998})
        FitToText(GetDlgItem(window, id));
    GrowToText(GetDlgItem(window, kDriverUpdate));
    // Centring uses the button's width, so it must come after GrowToText has settled that width.
    AlignWindow(GetDlgItem(window, kDriverUpdate), GetDlgItem(window, kPrinterList), kAlignCentreHorizontally);
    CToolboxApp* app = CToolboxApp::Instance();
    // Must stay after the ink-level block above: it hides those controls again when no printer is
    // listed, and in the opposite order they would reappear.
    if ((m_featureFlags & kFeatureStatusOnNetworkOnly) && app && !app->AnyPrinterListed()) {
        for (int id : {kPrinterList, kPrinterRow, kHardwareInfo, kUsageReport, kInkLevels, kHardwareInfoLabel,
                 kUsageReportLabel, kInkLevelsLabel}) {
            EnableWindow(GetDlgItem(window, id), FALSE);
            ShowWindow(GetDlgItem(window, id), SW_HIDE);
        }
    }
    return 1;
}

// Searches the two topic tables before the switch, so an id listed there opens help and never
// reaches a case below. An unknown id returns false, which the callers pass on as 0.
bool CInfoPage::Run(int controlId)
{
    for (const auto& topic : kTopicButtons)
        if (topic[0] == controlId) {
            ShowTopic(static_cast<UINT>(topic[1]));
            return true;
        }
    for (const auto& topic : kTopicLabels)
        if (topic[0] == controlId) {
            ShowTopic(static_cast<UINT>(topic[1]));
            return true;
        }
    switch (controlId) {
    case kHardwareInfo:
    case kHardwareInfoLabel:
        ShowHardwareInfo();
        return true;
    case kInkLevels:
    case kInkLevelsLabel:
        ShowInkLevels();
        return true;
    case kUsageReport:
    case kUsageReportLabel:
        SendUsageReport();
        return true;
    case kSupplies:
    case kSuppliesLabel:
        ShowSupplies();
        return true;
    case kDriverUpdate:
        SendDriverUpdate();
        return true;
    case kWebLink:
        OpenWebLink();
        return true;
    default:
        return false;
    }
}

void CInfoPage::ShowTopic(UINT topic)
{
    CToolboxApp* app = CToolboxApp::Instance();
    char helpFile[MAX_PATH];
    // Help needs both the application, whose main window owns it, and a help file path; without
    // either the call does nothing.
    if (app && GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
        WinHelpA(app->MainWindow(), helpFile, HELP_CONTEXT, topic);
}

int CInfoPage::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    // The low word of wParam is the control id and the high word the notification code.
    int id = LOWORD(static_cast<uintptr_t>(wParam));
    if (id == kPrinterList) {
        if (HIWORD(static_cast<uintptr_t>(wParam)) == CBN_SELCHANGE) {
            // -1 means that nothing is selected, and the current printer is then left alone. Other
            // notifications of the list also return 1, without effect.
            int chosen = SelectedPrinter();
            if (chosen != -1)
                if (CToolboxApp* app = CToolboxApp::Instance()) app->SetCurrentPrinter(chosen);
        }
        return 1;
    }
    // Only the ids listed here are passed to Run; a new button needs its id added here as well as
    // a case there.
    switch (id) {
    case 989:
    case 1696:
    case 1704:
    case 4002:
    case 4003:
    case 4004:
    case 4006:
    case 4007:
    case 4008:
    case 4027:
        return Run(id) ? 1 : 0;
    default:
        return 0;
    }
}

int CInfoPage::OnLButtonDown(HWND window, WPARAM keys, LPARAM position)
{
    if (m_featureFlags & kFeaturePlainLabels) return 0;
    // The first label under the pointer decides, and its action runs before the handler returns.
    for (int id : {4021, 4022, 4023, 4024, 4025, 4026, 4028, 998})
        if (HitControl(id, window, keys, position)) return Run(id) ? 1 : 0;
    return 0;
}

int CInfoPage::OnMouseMove(HWND window, WPARAM keys, LPARAM position)
{
    if (m_featureFlags & kFeaturePlainLabels) return 0;
    // Sets the cursor only; clicks are handled separately in OnLButtonDown and OnCommand.
    for (int id : {4021, 4023, 4022, 4024, 4025, 4026, 4002, 4028, 4029, 998}) {
        if (HitControl(id, window, keys, position)) {
            SetHandCursor();
            return 1;
        }
    }
    return 0;
}

// The page's own help is topic 2, opened the same way as the topics of the buttons.
void CInfoPage::OnHelp() { ShowTopic(2); }
