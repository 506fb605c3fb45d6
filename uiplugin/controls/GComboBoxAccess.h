#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <cstdint>

// A combo box of a dialog, reached by the dialog and the item id; each call
// sends one message (or a few) to the control. Indexes are 16-bit, -1 none.
class GComboBoxAccess {
public:
    GComboBoxAccess() = default;
    GComboBoxAccess(HWND dialog, uint16_t id) : m_dialog(dialog), m_id(id) { }

    void bind(HWND dialog, uint16_t id)
    {
        m_dialog = dialog;
        m_id = id;
    }
    void resetContent();
    int16_t deleteString(int16_t index);
    int16_t selection();
    int16_t select(int16_t index);
    int32_t itemData(int16_t index);
    int setItemData(int16_t index, int32_t data);
    int16_t count();
    int16_t addString(const RWWString& text);
    // addString, then the data on the new index unless it is -1.
    int16_t addStringWithData(const RWWString& text, int32_t data);
    // The first item, from index 0, whose data equals `data`; the selection
    // stays when none does.
    void selectByData(int32_t data);
    int hasData(int32_t data);
    // The first item whose text equals the widened text exactly.
    void selectByText(const RWCString& text);
    // -1 when nothing is selected.
    int32_t selectedData();
    int selectedText(RWCString& text);
    // The control's own (edit) text, narrow.
    int windowText(RWCString& text);
    void setText(const RWWString& text);

private:
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool itemText(int16_t index, RWWString& text);

    HWND m_dialog = nullptr;
    uint16_t m_id = 0;
};
