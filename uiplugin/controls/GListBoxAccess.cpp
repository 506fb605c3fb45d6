/*
 * Wraps list box messages for one dialog item, with send() as the single way to the control. The
 * window is looked up at each call, so nothing is cached but the dialog and the id. Errors come
 * back as LB_ERR, which is -1, and the searches by text or data build on count() and the item
 * getters.
 */
#include "uiplugin/controls/GListBoxAccess.h"

#include <string>

LRESULT GListBoxAccess::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(m_dialog, m_id);
    // A missing control answers like a failed message, so count() gives -1 and the loops over the
    // items do not run.
    return control ? SendMessageW(control, message, wParam, lParam) : LB_ERR;
}

void GListBoxAccess::resetContent() { send(LB_RESETCONTENT); }

int16_t GListBoxAccess::deleteString(int16_t index)
{
    return static_cast<int16_t>(send(LB_DELETESTRING, static_cast<WPARAM>(index)));
}

// Compares whole texts, while LB_FINDSTRING would also accept an item that merely begins with the
// text. The first match wins, and an item that cannot be read ends the search.
int16_t GListBoxAccess::findText(const RWWString& text)
{
    const int16_t items = count();
    for (int16_t i = 0; i < items; ++i) {
        RWWString item;
        if (!itemText(i, item)) return -1;
        if (item == text) return i;
    }
    return -1;
}

void GListBoxAccess::deleteByText(const RWWString& text)
{
    const int16_t index = findText(text);
    if (index != -1) deleteString(index);
}

int16_t GListBoxAccess::selection() { return static_cast<int16_t>(send(LB_GETCURSEL)); }

int16_t GListBoxAccess::select(int16_t index)
{
    return static_cast<int16_t>(send(LB_SETCURSEL, static_cast<WPARAM>(index)));
}

int16_t GListBoxAccess::itemData(int16_t index)
{
    return static_cast<int16_t>(send(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int GListBoxAccess::setItemData(int16_t index, int16_t data)
{
    // A negative value is sign-extended here and cut back to 16 bits in itemData(), so -1 reads
    // back as -1.
    return send(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)) != LB_ERR ? 1 : 0;
}

int16_t GListBoxAccess::count() { return static_cast<int16_t>(send(LB_GETCOUNT)); }

int16_t GListBoxAccess::addString(const RWWString& text)
{
    return static_cast<int16_t>(send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data())));
}

int16_t GListBoxAccess::addStringWithData(const RWWString& text, int16_t data)
{
    const int16_t index = addString(text);
    if (index != -1) setItemData(index, data);
    return index;
}

// Takes the first item with this data; without a match the selection stays as it was.
void GListBoxAccess::selectByData(int16_t data)
{
    const int16_t items = count();
    for (int16_t i = 0; i < items; ++i) {
        if (itemData(i) == data) {
            select(i);
            return;
        }
    }
}

void GListBoxAccess::selectByText(const RWWString& text)
{
    const int16_t index = findText(text);
    if (index != -1) select(index);
}

uint16_t GListBoxAccess::selectedData()
{
    const int16_t index = selection();
    return index == -1 ? 0xFFFF : static_cast<uint16_t>(itemData(index));
}

bool GListBoxAccess::itemText(int16_t index, RWWString& text)
{
    // The length leaves out the terminating null that LB_GETTEXT also writes, hence one more
    // character in the buffer; the later resize drops it again.
    const LRESULT length = send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) return false;
    std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
    const LRESULT read = send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (read < 0) return false;
    buffer.resize(static_cast<size_t>(read));
    text = RWWString(std::move(buffer));
    return true;
}

int GListBoxAccess::selectedText(RWWString& text)
{
    const int16_t index = selection();
    return index != -1 && itemText(index, text) ? 1 : 0;
}
