#pragma once
#include "toolbox/app/CToolboxDialog.h"
#include "toolbox/app/InkOrdering.h"

// The store of ink ordering (template 1630): the chosen retailer's name,
// number and address, one centred line each below control 1637, and the
// button that opens the shop. The address line is drawn in blue, underlined;
// the mouse over it shows the hand cursor and a click there opens the shop.
// Without a line, or when the list asked for no store dialog, the shop opens
// at once and the dialog ends with IDOK.
class CStoreDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 1630;
    static constexpr int kAnchor = 1637;
    static constexpr int kIntro = 1631;
    static constexpr int kAddressLine = 1629;
    static constexpr UINT kHeading = 1583;    // drawn on one line right of control 1637
    static constexpr int kHandCursor = 2645;  // of the resource module
    static constexpr int kHeadingPoints = 25;
    static constexpr int kNamePoints = 15;
    static constexpr int kLinePoints = 10;
    static constexpr COLORREF kAddressColour = 0xC80000;

    explicit CStoreDialog(HWND parent = nullptr, HMODULE module = nullptr);
    ~CStoreDialog() override;

    INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    void OnCommand(HWND window, int commandId, HWND control, int notification) override;
    void OnPaint(HWND window, HDC dc) override;
    void OnLButtonDown(WPARAM keys, int x, int y) override;
    INT_PTR OnSetCursor(HWND under, int hitTest, int mouseMessage) override;

    // The lines made, 0 to 3.
    int BuildRetailerLines();
    // The size the heading was last drawn at.
    TextFit HeadingFit() const { return m_headingFit; }

private:
    bool OverAddress(POINT client) const;

    HFONT m_lineFonts[3] = {};  // name, number, address
    TextFit m_headingFit;
};
