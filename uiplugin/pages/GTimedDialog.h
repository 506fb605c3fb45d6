#pragma once
#include "uiplugin/pages/GModalSubDialog.h"

#include <cstdint>

// A notice that closes itself with OK after a number of seconds, and that a
// check box (item 11530) switches off for good by writing 0 to its switch
// setting; with the switch 0 or missing it ends at once. It runs as a
// sub-dialog of the sheet. The seconds are counted on the clock of the
// window model's timers.
class GTimedDialog : public GModalSubDialog {
public:
    GTimedDialog(
        uint16_t templateId, GSheetModel* model, uint16_t seconds, int32_t switchKey, bool hasHelp, uint16_t helpId);

    // The end code; with undo 1 Cancel puts back what changed inside.
    INT_PTR runModal(HWND parent, int undo) { return run(parent, undo); }
    INT_PTR handleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int32_t switchKey() const { return m_switchKey; }
    uint16_t seconds() const { return m_seconds; }

private:
    int32_t m_switchKey;
    uint16_t m_seconds;
    DWORD m_started = 0;
    DWORD m_lastTick = 0;
};
