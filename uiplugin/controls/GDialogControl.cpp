/*
 * Keeps a zero-ended list of dialog item ids and applies a feature's state to those items in the
 * window taken by attach. refresh applies the state before it calls display, so display can still
 * adjust single items afterwards. Calls for the whole control are cached, while calls for one item
 * reach Windows directly but are limited by the cached flags.
 */
#include "uiplugin/controls/GDialogControl.h"

#include "uiplugin/features/GFeature.h"

GDialogControl::GDialogControl(GFeature* feature, const Item* items) : m_feature(feature)
{
    for (const Item* item = items; item && item->id != 0; ++item)
        m_items.push_back(*item);
    // The terminator stays in the vector, so itemCount is the size less one. A null list leaves
    // just this entry and a count of 0.
    m_items.push_back({0, 0});
}

void GDialogControl::refresh(int all)
{
    refreshState();
    display(all);
}

int GDialogControl::handleMessage(UINT message, WPARAM, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    onCommand();
    return 1;
}

int GDialogControl::ownsWindow(HWND window)
{
    if (!window || !m_window) return 0;
    for (size_t i = 0; i < itemCount(); ++i)
        if (GetDlgItem(m_window, static_cast<int>(m_items[i].id)) == window) return 1;
    return 0;
}

int GDialogControl::hasControlId(uint16_t id)
{
    for (size_t i = 0; i < itemCount(); ++i)
        if (m_items[i].id == id) return 1;
    return 0;
}

void GDialogControl::setState(int16_t state)
{
    switch (state) {
    case 0:
        showAll(1);
        enableAll(1);
        break;
    case 1:
        showAll(1);
        enableAll(0);
        break;
    case 2:
        showAll(0);
        break;
    default:
        break;
    }
}

void GDialogControl::enableAll(int flag)
{
    // A repeated call is dropped, so items switched singly since the last one keep their own
    // state.
    if (flag == m_enabled && m_enabledKnown) return;
    m_enabled = flag;
    m_enabledKnown = 1;
    for (size_t i = 0; i < itemCount(); ++i)
        enableItem(i, flag);
}

void GDialogControl::enableItem(size_t index, int flag)
{
    if (m_feature && (m_feature->accessFlags() & 1)) flag = 0;
    // Disabling passes through, but enabling needs the whole control enabled: after enableAll(0),
    // enableItem(1, 1) does nothing.
    if (flag == 0 || m_enabled)
        EnableWindow(GetDlgItem(m_window, static_cast<int>(itemId(index))), flag ? TRUE : FALSE);
}

void GDialogControl::showAll(int flag)
{
    if (flag == m_shown && m_shownKnown) return;
    m_shown = flag;
    m_shownKnown = 1;
    for (size_t i = 0; i < itemCount(); ++i)
        showItem(i, flag);
}

void GDialogControl::showItem(size_t index, int flag)
{
    if (flag == 0 || m_shown)
        ShowWindow(GetDlgItem(m_window, static_cast<int>(itemId(index))), flag ? SW_SHOW : SW_HIDE);
}

void GDialogControl::attach(HWND window)
{
    m_window = window;
    m_shown = m_enabled = 1;
    // With both states unknown, the first showAll or enableAll reaches the new window's items even
    // when its flag is 1, the value just set.
    m_shownKnown = m_enabledKnown = 0;
    onAttach();
}

bool GDialogControl::hasHelp() const
{
    for (size_t i = 0; i < itemCount(); ++i)
        if (m_items[i].helpId != 0 && m_items[i].helpId != 0xFFFFFFFFu) return true;
    return false;
}
