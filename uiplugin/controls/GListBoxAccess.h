#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <cstdint>

// A list box of a dialog, the combo box accessor's twin: item data is
// 16-bit and texts stay wide.
class GListBoxAccess {
public:
    GListBoxAccess() = default;
    GListBoxAccess(HWND dialog, uint16_t id) : m_dialog(dialog), m_id(id) { }

    void bind(HWND dialog, uint16_t id)
    {
        m_dialog = dialog;
        m_id = id;
    }
    void resetContent();
    int16_t deleteString(int16_t index);
    // Deletes the first item whose text equals `text` exactly.
    void deleteByText(const RWWString& text);
    int16_t selection();
    int16_t select(int16_t index);
    int16_t itemData(int16_t index);
    int setItemData(int16_t index, int16_t data);
    int16_t count();
    int16_t addString(const RWWString& text);
    int16_t addStringWithData(const RWWString& text, int16_t data);
    void selectByData(int16_t data);
    void selectByText(const RWWString& text);
    // 0xFFFF when nothing is selected.
    uint16_t selectedData();
    int selectedText(RWWString& text);

protected:
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // False when the list box answers an error for either the length or the
    // text.
    bool itemText(int16_t index, RWWString& text);

private:
    int16_t findText(const RWWString& text);

    HWND m_dialog = nullptr;
    uint16_t m_id = 0;
};
