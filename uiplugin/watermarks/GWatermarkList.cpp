/*
 * Mirrors the watermark definitions in a combo box and passes a chosen text on to the selection.
 * The none label stays at index 0, which display relies on when no name is selected.
 */
#include "uiplugin/watermarks/GWatermarkList.h"

#include "uiplugin/sheet/GUIResources.h"

namespace {
constexpr UINT kListNoneLabel = 11060;
}

GWatermarkList::GWatermarkList(std::unique_ptr<GWatermarkSelection> selection, const Item* items)
    : GDialogControl(selection.get(), items), m_selection(std::move(selection))
{ }

GWatermarkList::~GWatermarkList() = default;

void GWatermarkList::onAttach()
{
    m_combo.bind(window(), static_cast<uint16_t>(itemId(0)));
    fillList();
}

void GWatermarkList::fillList()
{
    m_combo.resetContent();
    RWWString none;
    GUIResources::loadString(kListNoneLabel, none);
    m_combo.addStringWithData(none, 0);
    m_selection->beginDefinitions();
    // Item data counts the added names from 1: with DRAFT and COPY the entries carry 0 for none,
    // then 1 and 2.
    int32_t data = 1;
    RWWString name;
    while (m_selection->nextDefinitionName(name)) {
        if (name.length() == 0) continue;
        m_combo.addStringWithData(name, data++);
    }
}

void GWatermarkList::display(int force)
{
    // Refilling comes first, because a name can be selected only once its entry exists.
    if (m_selection->listChanged() || force) fillList();
    if (m_selection->nameChanged() || force) {
        RWWString name;
        // This call may also clear a stored name that no definition carries, and the none entry is
        // then shown.
        m_selection->currentName(name);
        if (name.length() != 0)
            m_combo.selectByText(name.toMultiByte());
        else
            m_combo.select(0);
    }
}

int GWatermarkList::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0) || HIWORD(wParam) != CBN_SELCHANGE) return 0;
    RWCString text;
    m_combo.selectedText(text);
    m_selection->select(RWWString(text.data(), RWWString::multiByte));
    return 1;
}

void GWatermarkList::refreshState() { setState(m_selection->state()); }
