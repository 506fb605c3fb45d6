/*
 * Connects a derived control to its combo box. The derived fill supplies the items at onAttach,
 * and a user's pick travels through handleMessage and onSelectionChange to the derived onCommand.
 */
#include "uiplugin/controls/GComboControl.h"

#include "uiplugin/features/GFeature.h"
#include "uiplugin/sheet/GUIResources.h"

GComboControl::GComboControl(GFeature* feature, const Item* items, size_t listItem)
    : GDialogControl(feature, items), m_listItem(listItem)
{ }

int GComboControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(m_listItem))
        return GDialogControl::handleMessage(message, wParam, lParam);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so selecting an item from code does not write the
    // feature back.
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onSelectionChange();
    return 1;
}

void GComboControl::onAttach()
{
    // Bound before fill, whose messages would otherwise reach no control.
    m_list.bind(window(), static_cast<uint16_t>(itemId(m_listItem)));
    fill();
}

void GComboControl::refreshState() { setState(feature()->state()); }

void GComboControl::onSelectionChange() { onCommand(); }

void GComboControl::addDisplayString(UINT stringId, int32_t data)
{
    RWWString text;
    if (GUIResources::loadString(stringId, text) > 0) m_list.addStringWithData(text, data);
}
