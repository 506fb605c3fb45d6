/*
 * Keeps a combo box of two fixed entries in step with the value feature it owns. Attaching binds
 * item 0 and fills the list, display refills it and selects the stored value, and a changed
 * selection is written back through onCommand.
 */
#include "uiplugin/GKey274Combo.h"

#include "uiplugin/GStringIdTables.h"
#include "uiplugin/GUIResources.h"
#include "uiplugin/GValueFeature.h"

namespace {

constexpr int16_t kEntryChoices[] = {7, 8};
constexpr int16_t kDefaultEntry = 7;

}  // namespace

GKey274Combo::GKey274Combo(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

// Defined here because the header only declares GValueFeature, and deleting it through the
// unique_ptr needs the full type.
GKey274Combo::~GKey274Combo() = default;

int GKey274Combo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND) return GDialogControl::handleMessage(message, wParam, lParam);
    // Other commands return 0 and leave the feature untouched; 1 reports the selection change as
    // handled.
    if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onCommand();
    return 1;
}

void GKey274Combo::onAttach()
{
    m_combo.bind(window(), static_cast<uint16_t>(itemId(0)));
    fill();
}

void GKey274Combo::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    fill();
    m_combo.selectByData(m_valueFeature->value());
}

void GKey274Combo::onCommand()
{
    const int32_t data = m_combo.selectedData();
    // The -1 must be caught before the cast, or it would be stored as a value.
    m_valueFeature->setValue(data == -1 ? kDefaultEntry : static_cast<int16_t>(data));
}

void GKey274Combo::refreshState() { setState(m_valueFeature->state()); }

void GKey274Combo::fill()
{
    m_combo.resetContent();
    for (int16_t entry : kEntryChoices) {
        RWWString text;
        if (GUIResources::loadString(GStringIdTables::stringIds13000(entry), text) > 0)
            m_combo.addStringWithData(text, entry);
    }
}
