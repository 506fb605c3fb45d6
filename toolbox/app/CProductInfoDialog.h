#pragma once
#include "toolbox/app/CToolboxDialog.h"

// The product information box: the toolbox's name for the printer family.
class CProductInfoDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 160;
    static constexpr int kProductName = 2901;

    explicit CProductInfoDialog(HWND parent = nullptr, HMODULE module = nullptr);

    // Fills the name; the box is neither centred nor given the normal font. 0.
    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HWND window, HDC dc, HWND control, UINT message) override;
};
