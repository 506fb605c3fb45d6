/*
 * Turns the window messages of a combo box into typed calls. The control is looked up by dialog
 * and id at each call instead of being kept as a handle, so the object holds no window of its own
 * and can be bound again at will. Searches by data or text are linear scans made of the
 * single-message calls, and the first match wins.
 */
#include "uiplugin/controls/GComboBoxAccess.h"

#include "uiplugin/sheet/GUIResources.h"

#include <string>

LRESULT GComboBoxAccess::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(m_dialog, m_id);
    // CB_ERR is -1, so a missing control reads as no selection or a failed call, and a count of -1
    // lets the scans end without a pass.
    return control ? SendMessageW(control, message, wParam, lParam) : CB_ERR;
}

void GComboBoxAccess::resetContent() { send(CB_RESETCONTENT); }

// Answers the number of items left, or -1 on an error.
int16_t GComboBoxAccess::deleteString(int16_t index)
{
    return static_cast<int16_t>(send(CB_DELETESTRING, static_cast<WPARAM>(index)));
}

int16_t GComboBoxAccess::selection() { return static_cast<int16_t>(send(CB_GETCURSEL)); }

// An index of -1 clears the selection, and Windows answers -1 for that too, so -1 is not always a
// failure.
int16_t GComboBoxAccess::select(int16_t index)
{
    return static_cast<int16_t>(send(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int32_t GComboBoxAccess::itemData(int16_t index)
{
    return static_cast<int32_t>(send(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int GComboBoxAccess::setItemData(int16_t index, int32_t data)
{
    return send(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)) != CB_ERR ? 1 : 0;
}

int16_t GComboBoxAccess::count() { return static_cast<int16_t>(send(CB_GETCOUNT)); }

int16_t GComboBoxAccess::addString(const RWWString& text)
{
    return static_cast<int16_t>(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data())));
}

int16_t GComboBoxAccess::addStringWithData(const RWWString& text, int32_t data)
{
    // The index comes from the insertion itself, because a sorted list may place the text
    // anywhere.
    const int16_t index = addString(text);
    if (index != -1) setItemData(index, data);
    return index;
}

void GComboBoxAccess::selectByData(int32_t data)
{
    const int16_t items = count();
    for (int16_t i = 0; i < items; ++i) {
        if (itemData(i) == data) {
            select(i);
            return;
        }
    }
}

int GComboBoxAccess::hasData(int32_t data)
{
    const int16_t items = count();
    for (int16_t i = 0; i < items; ++i)
        if (itemData(i) == data) return 1;
    return 0;
}

bool GComboBoxAccess::itemText(int16_t index, RWWString& text)
{
    const LRESULT length = send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) return false;
    // CB_GETLBTEXTLEN does not count the terminating null that CB_GETLBTEXT writes: a text of 5
    // units needs a buffer of 6.
    std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT read = send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (read < 0) return false;
    // Cutting to the copied length drops the terminator, which would otherwise count in the
    // comparison with a wanted text.
    buffer.resize(static_cast<size_t>(read));
    text = RWWString(std::move(buffer));
    return true;
}

void GComboBoxAccess::selectByText(const RWCString& text)
{
    const RWWString wanted(text.data(), RWWString::multiByte);
    const int16_t items = count();
    for (int16_t i = 0; i < items; ++i) {
        RWWString item;
        // An item that cannot be read ends the search and leaves the selection as it was.
        if (!itemText(i, item)) return;
        if (item == wanted) {
            select(i);
            return;
        }
    }
}

int32_t GComboBoxAccess::selectedData()
{
    const int16_t index = selection();
    // Data stored as -1 looks the same to the caller as no selection.
    return index == -1 ? -1 : itemData(index);
}

int GComboBoxAccess::selectedText(RWCString& text)
{
    const int16_t index = selection();
    RWWString item;
    // The caller's text is left untouched when nothing is selected or the item cannot be read.
    if (index == -1 || !itemText(index, item)) return 0;
    text = item.toMultiByte();
    return 1;
}

int GComboBoxAccess::windowText(RWCString& text)
{
    HWND control = GetDlgItem(m_dialog, m_id);
    if (!control) return 0;
    // Room for 1023 units and the terminator; GetWindowTextW cuts a longer text.
    std::u16string buffer(1024, u'\0');
    const int read = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
    if (read < 0) return 0;
    buffer.resize(static_cast<size_t>(read));
    text = RWWString(std::move(buffer)).toMultiByte();
    return 1;
}

void GComboBoxAccess::setText(const RWWString& text) { GUIResources::setItemTextIfChanged(m_dialog, m_id, text); }
