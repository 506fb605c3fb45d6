#pragma once
#include "toolbox/app/CToolboxDialog.h"

// The parallel port's settings, kept by the I/O utilities library: the
// highest data-link output mode and the safe mode. The printer list is shown
// for orientation; the values are those of the "LPT" port of the first
// supported model.
class CPortSettingsDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1669;

    explicit CPortSettingsDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
};
