/*
 * Works on a snapshot of the selection: selectedCount() fills the cache and selectedIndex() reads
 * from it, so the count has to be taken again after the selection changes.
 */
#include "uiplugin/controls/GMultiSelectList.h"

void GMultiSelectList::selectAll(int flag)
{
    const int16_t items = count();
    // The guard keeps an empty or missing list from turning items - 1 into a huge last index.
    if (items > 0) send(LB_SELITEMRANGE, flag ? TRUE : FALSE, MAKELPARAM(0, static_cast<WORD>(items - 1)));
}

int GMultiSelectList::selectedCount()
{
    const LRESULT selected = send(LB_GETSELCOUNT);
    if (selected <= 0) {
        m_selected.clear();
        return 0;
    }
    m_selected.assign(static_cast<size_t>(selected), -1);
    const LRESULT read =
        send(LB_GETSELITEMS, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(m_selected.data()));
    m_selected.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return static_cast<int>(m_selected.size());
}

int GMultiSelectList::selectedIndex(int i) const
{
    return i >= 0 && i < static_cast<int>(m_selected.size()) ? m_selected[static_cast<size_t>(i)] : -1;
}

bool GMultiSelectList::textAt(int index, RWWString& text)
{
    // Without the upper bound the narrowing would make index 65536 read item 0.
    return index >= 0 && index <= 0x7FFF && itemText(static_cast<int16_t>(index), text);
}
