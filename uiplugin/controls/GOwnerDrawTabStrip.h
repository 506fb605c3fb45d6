#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <array>
#include <cstdint>

// A row of up to five text tabs drawn inside one owner-drawn dialog item,
// one selected, in a raised 3-D style with the button colours: the drawing
// and hit-testing model of the paper page's tab strip.
class GOwnerDrawTabStrip {
public:
    static constexpr int16_t kMaximumTabs = 5;

    // Takes the item's client rectangle; no tabs, tab 0 selected.
    int16_t attach(HWND dialog, uint16_t controlId);
    // Appends a tab unless there are five: the index of the last tab.
    int16_t addTab(const RWWString& text);
    // Later tabs move down; removing the selected tab selects tab 0.
    int16_t removeTab(int16_t index);
    void setTabText(int16_t index, const RWWString& text);
    // Without redrawing.
    void select(int16_t index);
    // One tab right or left unless at the end; the item is invalidated.
    void next();
    void previous();
    // Selects the tab under the cursor, if any: the selection.
    int16_t hitTest();
    int16_t selection() const { return m_selected; }
    int16_t count() const { return m_count; }
    RWWString label(int16_t index) const;
    // The selected tab is 2 pixels larger on the left, right and top.
    void tabRect(int16_t index, RECT& rect);
    // Draws the strip for its own item, else a plain raised frame.
    void onDrawItem(const DRAWITEMSTRUCT& item, bool isThisItem);
    void redraw(HWND window, bool focus);

    HWND item() const { return GetDlgItem(m_dialog, m_controlId); }

private:
    int16_t textWidth(const RWWString& text);
    int textHeight(HDC dc);
    void drawTab(HDC dc, int16_t index, bool focus);
    void drawStrip(HDC dc, const RECT& area, bool focus);

    HWND m_dialog = nullptr;
    RECT m_client {};
    uint16_t m_controlId = 0;
    int16_t m_count = 0;
    int16_t m_selected = 0;
    std::array<RWWString, kMaximumTabs> m_labels;
    std::array<int16_t, kMaximumTabs> m_widths {};
};
