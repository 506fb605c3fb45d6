/*
 * Presents two linked settings as lists whose item data are the stored values. onAttach binds the
 * lists, settles the option and fills them, in that order; display selects by value and applyItem
 * writes a choice back. Whether the first option exists depends on its string having text, which
 * hasFirstChoice tests for both the initial value and the fallback.
 */
#include "uiplugin/controls/GPostScriptOptionsControl.h"

#include "uiplugin/features/GPostScriptOptionsFeature.h"
#include "uiplugin/sheet/GUIResources.h"

#include <initializer_list>

namespace {

constexpr UINT kFirstChoiceString = 13503;

enum : size_t {
    eItem_OptionList = 1,
    eItem_ValueList = 3
};

struct ChoiceEntry {
    UINT string;
    int32_t value;
    bool optional;  // left out when its string has no text
};

void fillChoiceList(GComboBoxAccess& list, std::initializer_list<ChoiceEntry> entries)
{
    list.resetContent();
    for (const ChoiceEntry& entry : entries) {
        RWWString text;
        // A required entry is added even with empty text, so its value can still be selected.
        if (GUIResources::loadString(entry.string, text) > 0 || !entry.optional)
            list.addStringWithData(text, entry.value);
    }
}

}  // namespace

GPostScriptOptionsControl::GPostScriptOptionsControl(
    std::unique_ptr<GPostScriptOptionsFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_options(std::move(feature))
{ }

GPostScriptOptionsControl::~GPostScriptOptionsControl() = default;

int GPostScriptOptionsControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        for (const size_t list : {eItem_OptionList, eItem_ValueList}) {
            // The notification code is not checked, so any WM_COMMAND from either list, a focus
            // change included, writes its current selection.
            if (LOWORD(wParam) != itemId(list)) continue;
            applyItem(list);
            return 1;
        }
    }
    return GDialogControl::handleMessage(message, wParam, lParam);
}

void GPostScriptOptionsControl::onAttach()
{
    m_optionList.bind(window(), static_cast<uint16_t>(itemId(eItem_OptionList)));
    m_valueList.bind(window(), static_cast<uint16_t>(itemId(eItem_ValueList)));
    // Without its string, value 2 gets no entry in the list; the option is set to 1, whose entry
    // is always added, whatever was stored before.
    if (!hasFirstChoice()) m_options->setOption(1);
    fillLists();
}

void GPostScriptOptionsControl::display(int all)
{
    if (all == 0 && !m_options->changedInEdit()) return;
    m_optionList.selectByData(m_options->option());
    m_valueList.selectByData(m_options->value571());
}

void GPostScriptOptionsControl::applyItem(size_t index)
{
    if (index == eItem_OptionList) {
        const int32_t selected = m_optionList.selectedData();
        // No selection reads as negative and falls back to the list's first choice, 2, or to 1
        // where that is not offered.
        m_options->setOption(static_cast<int16_t>(selected >= 0 ? selected : hasFirstChoice() ? 2 : 1));
    } else if (index == eItem_ValueList) {
        const int32_t selected = m_valueList.selectedData();
        m_options->setValue571(static_cast<int16_t>(selected >= 0 ? selected : 0));
    }
}

void GPostScriptOptionsControl::fillLists()
{
    // The order here is the display order; values are matched by item data, so entries can move
    // without changing what is stored.
    fillChoiceList(m_optionList, {{kFirstChoiceString, 2, true}, {13501, 0, true}, {13502, 1, false}});
    fillChoiceList(m_valueList, {{13504, 0, false}, {13506, 2, false}, {13505, 1, false}});
}

bool GPostScriptOptionsControl::hasFirstChoice()
{
    RWWString text;
    return GUIResources::loadString(kFirstChoiceString, text) > 0;
}
