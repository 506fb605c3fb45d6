/*
 * Shows two stored port values as checked buttons and writes the checked choices back when IDOK
 * arrives. Both directions go through OpenPortRegistry, and without a registry object nothing is
 * checked or written. The defaults button changes only the checks, so its choice is stored by a
 * later IDOK and is lost if the dialog is left another way.
 */
#include "toolbox/app/CPortSettingsDialog.h"

#include "platform/zio/IoUtilities.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/PortSettingsAccess.h"
#include "toolbox/bus/BusRecords.h"

#include <cstring>
#include <string>

namespace {

constexpr int kPrinterBox = 943;
constexpr int kDataLinkMode6 = 1670;
constexpr int kDataLinkMode8 = 1671;
constexpr int kSafeModeFirst = 1672;  // 1672, 1673, 1674: safe mode 0, 1, 2
constexpr int kSafeModeLast = 1674;
constexpr int kPortDefaultsButton = 1675;
constexpr DWORD kDefaultDataLinkMode = 8;
constexpr DWORD kDefaultSafeMode = 0;

bool portBoxChecked(HWND window, int control) { return IsDlgButtonChecked(window, control) == BST_CHECKED; }

}  // namespace

CPortSettingsDialog::CPortSettingsDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

INT_PTR CPortSettingsDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    HWND box = GetDlgItem(window, kPrinterBox);
    CToolboxApp* app = CToolboxApp::Instance();
    for (uint32_t index = 0; app && index < app->PrinterCount(); ++index) {
        PrinterPortInfo* entry = app->Printer(index);
        if (!entry) break;
        // strnlen stops at the field's end when a name fills it without a terminating zero.
        std::string line = std::string(entry->FriendlyName, strnlen(entry->FriendlyName, sizeof entry->FriendlyName)) +
            " on " + std::string(entry->PortName, strnlen(entry->PortName, sizeof entry->PortName));
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageA(box, CB_SETCURSEL, 0, 0);
    if (CKVIORegistry* registry = OpenPortRegistry()) {
        // Preset before the reads, so a read that stores nothing leaves 8 and 0.
        DWORD mode = kDefaultDataLinkMode, safeMode = kDefaultSafeMode;
        registry->ReadDWord(kDataLinkModeValue, &mode);
        registry->ReadDWord(kSafeModeValue, &safeMode);
        if (mode == 6) CheckDlgButton(window, kDataLinkMode6, BST_CHECKED);
        if (mode == 8) CheckDlgButton(window, kDataLinkMode8, BST_CHECKED);
        // The value is unsigned, so one test bounds it: 2 checks control 1674, while 3 or more
        // checks none.
        if (safeMode <= static_cast<DWORD>(kSafeModeLast - kSafeModeFirst))
            CheckDlgButton(window, kSafeModeFirst + static_cast<int>(safeMode), BST_CHECKED);
    }
    return 1;
}

void CPortSettingsDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    if (commandId == IDOK) {
        if (CKVIORegistry* registry = OpenPortRegistry()) {
            // With neither box checked the stored mode stays as it is, which preserves a value
            // other than 6 or 8 that OnInitDialog could not show.
            if (portBoxChecked(window, kDataLinkMode8))
                registry->WriteDWord(kDataLinkModeValue, 8);
            else if (portBoxChecked(window, kDataLinkMode6))
                registry->WriteDWord(kDataLinkModeValue, 6);
            for (int choice = kSafeModeFirst; choice <= kSafeModeLast; ++choice)
                if (portBoxChecked(window, choice)) {
                    // The control number gives the value: 1673 - 1672 stores 1.
                    registry->WriteDWord(kSafeModeValue, static_cast<DWORD>(choice - kSafeModeFirst));
                    break;
                }
        }
    } else if (commandId == kPortDefaultsButton) {
        // CheckDlgButton changes only the button it names, so the other choices are cleared one by
        // one.
        CheckDlgButton(window, kDataLinkMode6, BST_UNCHECKED);
        for (int choice : {kSafeModeFirst + 1, kSafeModeLast})
            if (portBoxChecked(window, choice)) CheckDlgButton(window, choice, BST_UNCHECKED);
        CheckDlgButton(window, kDataLinkMode8, BST_CHECKED);
        CheckDlgButton(window, kSafeModeFirst, BST_CHECKED);
        return;
    }
    // The base class sees IDOK only after the values are written.
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}
