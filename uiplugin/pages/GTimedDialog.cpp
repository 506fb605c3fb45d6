/*
 * Adds a time limit and an off switch to the modal sub-dialog. WM_INITDIALOG reads the switch and
 * starts the timer, WM_TIMER compares the clock with the start, and WM_DESTROY stops the timer and
 * records the check box; set-up and destruction then go on to the base class.
 */
#include "uiplugin/pages/GTimedDialog.h"

#include "platform/threads/Thread.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr UINT_PTR kNoticeTimer = 19283;
constexpr UINT kNoticeTickMs = 250;
constexpr int kNoticeSwitchOff = 11530;

}  // namespace

GTimedDialog::GTimedDialog(
    uint16_t templateId, GSheetModel* model, uint16_t seconds, int32_t switchKey, bool hasHelp, uint16_t helpId)
    : GModalSubDialog(templateId, model, hasHelp, helpId), m_switchKey(switchKey), m_seconds(seconds)
{ }

INT_PTR GTimedDialog::handleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        int32_t enabled = 0;
        model()->settingsOf(m_switchKey).getValue(m_switchKey, enabled);
        if (enabled != 0) {
            m_started = m_lastTick = GetTickCount();
            SetTimer(window(), kNoticeTimer, kNoticeTickMs, nullptr);
        } else {
            EndDialog(window(), IDOK);
        }
        break;
    }
    case WM_DESTROY:
        KillTimer(window(), kNoticeTimer);
        // The child windows still exist during WM_DESTROY, so the box can be read here.
        if (GetDlgItem(window(), kNoticeSwitchOff) && IsDlgButtonChecked(window(), kNoticeSwitchOff) == BST_CHECKED)
            model()->settingsOf(m_switchKey).setValue(m_switchKey, 0);
        break;
    case WM_TIMER:
        if (wParam != kNoticeTimer) break;
        m_lastTick = GetTickCount();
        // With 5 seconds, 4999 ms divides to 4 and waits, 5000 ms gives 5 and ends; the unsigned
        // difference also holds across a wrap of the tick count.
        if ((m_lastTick - m_started) / 1000 >= m_seconds) EndDialog(window(), IDOK);
        return 0;
    default:
        break;
    }
    return GModalSubDialog::handleDialogMessage(message, wParam, lParam);
}
