/*
 * Shows the stored alert settings as check boxes and radio buttons and writes them back on OK. One
 * table ties each stored key to its control, its default bit and, where there is one, a field of
 * the status page's working copy; opening and saving both walk that table. An administrator gets
 * live controls filled from the store, anyone else gets them disabled and cannot save. The "Enable
 * Bi-di" setting is held back from the common path, because changing it also alters the port
 * driver's registry value and shows a notice.
 */
#include "toolbox/app/CAlertSettingsDialog.h"

#include "platform/kvcommon/PerCIS.h"
#include "platform/shell/ShellApi.h"
#include "platform/zio/IoUtilities.h"
#include "toolbox/app/AlertFilter.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/PortSettingsAccess.h"
#include "toolbox/app/ResourceLookups.h"
#include "toolbox/app/ToolboxStrings.h"

namespace {

constexpr int kAudioAlertBox = 1611;
constexpr int kDisplayErrorsBox = 1612;
constexpr int kSendMailBox = 1613;
constexpr int kAllUsersRadio = 1616;
constexpr int kOwnJobsRadio = 1617;
constexpr int kPaperBox = 1619;
constexpr int kInkBox = 1620;
constexpr int kHardwareBox = 1621;
constexpr int kWarningsBox = 1622;
constexpr int kNetworkCompletionBox = 1623;
constexpr int kBidirectionalBox = 1624;
constexpr int kUsageNoticeBox = 1625;  // checked: the notice is shown
constexpr int kAlertDefaultsButton = 1675;
constexpr int kFirstLockedControl = 1610;  // 1610 to 1623, with 1624 and 1625
constexpr int kLastLockedControl = 1623;
constexpr UINT kAlertSettingsHelpTopic = 4;
constexpr uint32_t kOwnJobsDefaultBit = 3;
constexpr const char* kBidirectionalKey = "Enable Bi-di";
constexpr DWORD kSafeModeOff = 0;  // bidirectional communication on
constexpr DWORD kSafeModeFull = 2;

// The five alert options, enabled only while alerts are shown at all.
constexpr int kAlertOptionBoxes[] = {kAudioAlertBox, kPaperBox, kHardwareBox, kWarningsBox, kInkBox};

// A stored setting, its control and the bit of the defaults word that gives
// its default; "All Users" is the radio pair 1616 (1) and 1617 (0).
struct AlertSettingKey {
    const char* name;
    int control;
    // Counted from 0 at the low end of m_defaults.
    uint32_t defaultBit;
    // True for a key worded as "do not show": a ticked box then stores 0 and an empty one 1.
    bool checkedMeansZero;
    // A null member pointer means the value goes to the store only; Save tests it before writing
    // through it.
    uint32_t AlertSettings::*working;  // the status page's copy, if it keeps one
};
// OnInitDialog and Save pick up a new row by themselves, but SetDefaults names its controls one by
// one and needs its own line for a setting that the defaults button should reset.
const AlertSettingKey kAlertSettingKeys[] = {
    {"Display Error Messages", kDisplayErrorsBox, 0, false, &AlertSettings::displayErrorMessages},
    {"AudioAlert", kAudioAlertBox, 1, false, &AlertSettings::audioAlert},
    {"All Users", kAllUsersRadio, 2, false, &AlertSettings::allUsers},
    {"Paper", kPaperBox, 4, false, &AlertSettings::paper},
    {"Hardware", kHardwareBox, 5, false, &AlertSettings::hardware},
    {"Warnings", kWarningsBox, 6, false, &AlertSettings::warnings},
    {"Ink", kInkBox, 7, false, &AlertSettings::ink},
    {"DonotShowWebBusDialog", kUsageNoticeBox, 8, true, nullptr},
    {kBidirectionalKey, kBidirectionalBox, 9, false, nullptr},
    {"Send Mail", kSendMailBox, 10, false, &AlertSettings::sendMail},
    {"Show Alert On Network Job Completion", kNetworkCompletionBox, 11, false, nullptr},
};

// With defaults 0x91, bit 4 gives (0x91 >> 4) & 1 = 1, so "Paper" is on, while bit 5 gives 4 & 1 =
// 0, so "Hardware" is off.
WORD defaultOf(uint32_t defaults, uint32_t bit) { return static_cast<WORD>((defaults >> bit) & 1); }

bool isChecked(HWND window, int control) { return IsDlgButtonChecked(window, control) == BST_CHECKED; }

void checkBox(HWND window, int control, bool checked)
{
    CheckDlgButton(window, control, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The value the dialog gives a setting: its control's state, or its default
// bit when the dialog has no such control.
WORD shownValue(HWND window, const AlertSettingKey& key, uint32_t defaults)
{
    // Without this test a missing control would read as unchecked and its setting would be stored
    // as if the user had cleared it.
    if (!GetDlgItem(window, key.control)) return defaultOf(defaults, key.defaultBit);
    // For the usage notice a ticked box compares true with true and gives 0; for an ordinary key
    // it compares true with false and gives 1.
    return isChecked(window, key.control) != key.checkedMeansZero ? 1 : 0;
}

// Only greys the boxes; their ticks stay, so Save still stores the state of a disabled option.
void enableAlertOptions(HWND window, bool enable)
{
    for (int control : kAlertOptionBoxes)
        EnableWindow(GetDlgItem(window, control), enable ? TRUE : FALSE);
}

}  // namespace

CAlertSettingsDialog::CAlertSettingsDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CAlertSettingsDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    m_defaults = LookupResourcePair(m_module, kPairTable, kTemplate);
    m_administrator = IsAdministrator();
    HelpMap().Load(m_module, kHelpMap);
    if (m_administrator) {
        m_maySave = 1;
        LONG error = 0;
        PerToolbox store(&error);
        if (!error) {
            for (const auto& key : kAlertSettingKeys) {
                // An absent key is stored with its default.
                WORD value = defaultOf(m_defaults, key.defaultBit);
                // The value goes in as the default and comes back as the stored setting, if the
                // key exists.
                store.RetrieveOrStoreWord(key.name, &value);
                if (key.control == kAllUsersRadio) {
                    CheckRadioButton(
                        window, kAllUsersRadio, kOwnJobsRadio, value == 1 ? kAllUsersRadio : kOwnJobsRadio);
                } else {
                    checkBox(window, key.control, key.checkedMeansZero ? value == 0 : value == 1);
                }
                if (key.control == kDisplayErrorsBox) enableAlertOptions(window, value == 1);
                // Save compares against this value to tell whether the user changed the setting.
                if (key.control == kBidirectionalBox) m_bidirectionalShown = value;
            }
        }
    } else {
        // The range is walked without gaps; an id that has no control yields a null window, for
        // which EnableWindow does nothing.
        for (int control = kFirstLockedControl; control <= kLastLockedControl; ++control)
            EnableWindow(GetDlgItem(window, control), FALSE);
        EnableWindow(GetDlgItem(window, kUsageNoticeBox), FALSE);
        EnableWindow(GetDlgItem(window, kBidirectionalBox), FALSE);
        m_maySave = 0;
    }
    InitCommon(window);
    return 1;
}

void CAlertSettingsDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    switch (commandId) {
    case IDOK:
        // Saving comes before the base class handles OK, because Save reads its values from the
        // window's controls.
        Save(window);
        break;
    case IDCANCEL:
        // Once cancelled, a later call of Save returns without storing.
        m_maySave = 0;
        break;
    case IDHELP: {
        char helpFile[MAX_PATH];
        CToolboxApp* app = CToolboxApp::Instance();
        if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
            WinHelpA(app ? app->MainWindow() : nullptr, helpFile, HELP_CONTEXT, kAlertSettingsHelpTopic);
        return;
    }
    case kDisplayErrorsBox:
        // The click has already changed the box, so its new state decides whether the options are
        // live.
        enableAlertOptions(window, isChecked(window, kDisplayErrorsBox));
        return;
    case kAlertDefaultsButton:
        SetDefaults(window);
        return;
    default:
        break;
    }
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}

HBRUSH CAlertSettingsDialog::OnCtlColor(HWND, HDC dc, HWND, UINT)
{
    // Text is drawn without its own background, so the returned brush shows through behind it.
    SetBkMode(dc, TRANSPARENT);
    return BackgroundBrush();
}

void CAlertSettingsDialog::Save(HWND window)
{
    if (!m_maySave) return;
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    AlertSettings working = page ? page->Alerts() : AlertSettings {};
    WORD bidirectional = m_bidirectionalShown;
    for (const auto& key : kAlertSettingKeys) {
        WORD value = shownValue(window, key, m_defaults);
        if (key.control == kBidirectionalBox) {
            // Kept for after the loop, so that the driver value and the notice come before the key
            // is stored.
            bidirectional = value;
            continue;
        }
        store.StoreWord(key.name, value);
        // The member pointer picks the field of the copy, which reaches the page in one piece
        // after the loop.
        if (key.working) working.*key.working = value;
    }
    if (page) page->SetAlerts(working);
    if (bidirectional != m_bidirectionalShown) {
        // The parallel-port driver's safe mode follows; it takes effect with
        // the notice the user reads.
        if (CKVIORegistry* registry = OpenPortRegistry())
            registry->WriteDWord(kSafeModeValue, bidirectional ? kSafeModeOff : kSafeModeFull);
        CToolboxDialog notice(m_module, kBidirectionalNotice, window);
        notice.ShowModal();
    }
    // Stored even when unchanged; only the registry write and the notice depend on a change.
    store.StoreWord(kBidirectionalKey, bidirectional);
    if (app) app->SetBidirectional(bidirectional);
}

// Changes the controls only. Nothing reaches the store until OK runs Save, so Cancel still drops
// the defaults.
void CAlertSettingsDialog::SetDefaults(HWND window)
{
    auto bit = [&](uint32_t number) { return defaultOf(m_defaults, number) == 1; };
    checkBox(window, kDisplayErrorsBox, bit(0));
    checkBox(window, kAudioAlertBox, bit(1));
    checkBox(window, kAllUsersRadio, bit(2));
    // CheckDlgButton does not clear the other button of a radio pair as CheckRadioButton does, so
    // both are set, each from its own bit.
    checkBox(window, kOwnJobsRadio, bit(kOwnJobsDefaultBit));
    checkBox(window, kPaperBox, bit(4));
    checkBox(window, kHardwareBox, bit(5));
    checkBox(window, kWarningsBox, bit(6));
    checkBox(window, kInkBox, bit(7));
    enableAlertOptions(window, bit(0));
    // Inverted because bit 8 is the default of a "do not show" key: 1 leaves the box empty.
    checkBox(window, kUsageNoticeBox, !bit(8));
    checkBox(window, kBidirectionalBox, bit(9));
}
