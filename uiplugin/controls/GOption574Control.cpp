/*
 * Ties one list and two check boxes to three values of a single feature. Attaching binds and fills
 * the list, display() copies the values to the items, and a command message from an item sends
 * that item alone back through applyItem().
 */
#include "uiplugin/controls/GOption574Control.h"

#include "uiplugin/features/GOption574Feature.h"
#include "uiplugin/sheet/GUIResources.h"

#include <utility>

namespace {

enum : size_t {
    eItem_List = 1,
    eItem_Box575 = 2,
    eItem_Box576 = 3
};

}  // namespace

GOption574Control::GOption574Control(std::unique_ptr<GOption574Feature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_option(std::move(feature))
{ }

GOption574Control::~GOption574Control() = default;

int GOption574Control::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        // The notification code is not looked at, so a focus change also writes the item's current
        // value. Other commands fall through to the base class.
        for (const size_t item : {eItem_List, eItem_Box575, eItem_Box576}) {
            if (LOWORD(wParam) != itemId(item)) continue;
            applyItem(item);
            return 1;
        }
    }
    return GDialogControl::handleMessage(message, wParam, lParam);
}

void GOption574Control::onAttach()
{
    // The list must be bound to the window before fillLists() sends it anything.
    m_list.bind(window(), static_cast<uint16_t>(itemId(eItem_List)));
    fillLists();
}

void GOption574Control::display(int all)
{
    if (all == 0 && !m_option->changedInEdit()) return;
    m_list.selectByData(m_option->value574());
    CheckDlgButton(
        window(), static_cast<int>(itemId(eItem_Box575)), m_option->value575() == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(
        window(), static_cast<int>(itemId(eItem_Box576)), m_option->value576() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void GOption574Control::applyItem(size_t index)
{
    const auto boxChecked = [this](size_t item) {
        // The comparison yields 1 or 0, so an indeterminate box counts as 0.
        return static_cast<int16_t>(IsDlgButtonChecked(window(), static_cast<int>(itemId(item))) == BST_CHECKED);
    };
    switch (index) {
    case eItem_List: {
        const int32_t selected = m_list.selectedData();
        m_option->setValue574(static_cast<int16_t>(selected >= 0 ? selected : 0));
        break;
    }
    case eItem_Box575:
        m_option->setValue575(boxChecked(eItem_Box575));
        break;
    case eItem_Box576:
        m_option->setValue576(boxChecked(eItem_Box576));
        break;
    default:
        break;
    }
}

void GOption574Control::fillLists()
{
    m_list.resetContent();
    for (const auto& [string, value] : {std::pair<UINT, int32_t> {13508, 0}, {13509, 1}}) {
        RWWString text;
        // An entry whose string does not load is left out. The values travel as item data, so if
        // 13508 is missing, 13509 still stands for 1 although it comes first.
        if (GUIResources::loadString(string, text) > 0) m_list.addStringWithData(text, value);
    }
}
