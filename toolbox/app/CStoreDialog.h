#pragma once
#include "toolbox/app/CToolboxDialog.h"

// The store of ink ordering (template 1630): the chosen retailer's name,
// number and address, one centred line each below control 1637, and the
// button that opens the shop. Without a line, or when the list asked for no
// store dialog, the shop opens at once and the dialog ends with IDOK.
class CStoreDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1630;
    static constexpr int kAnchor = 1637;
    static constexpr int kIntro = 1631;
    static constexpr int kAddressLine = 1629;

    explicit CStoreDialog(HWND parent = nullptr, HMODULE module = nullptr);

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
    void OnLButtonDown(WPARAM keys, int x, int y) override;

    // The lines made, 0 to 3.
    int BuildRetailerLines();
};
