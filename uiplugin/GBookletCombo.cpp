/*
 * Keeps a combo box in step with the booklet feature it owns. Attaching binds the box and fills
 * it, and display refills it before selecting the stored value, since the selection needs its
 * entry in the list. A changed selection goes back to the feature through onCommand.
 */
#include "uiplugin/GBookletCombo.h"

#include "uiplugin/GUIResources.h"
#include "uiplugin/GValueList.h"

GBookletCombo::GBookletCombo(std::unique_ptr<GBookletFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_booklet(std::move(feature))
{ }

GBookletCombo::~GBookletCombo() = default;

int GBookletCombo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND) return GDialogControl::handleMessage(message, wParam, lParam);
    if (LOWORD(wParam) != itemId(1) || HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onCommand();
    return 1;
}

void GBookletCombo::onAttach()
{
    m_combo.bind(window(), static_cast<uint16_t>(itemId(1)));
    fill();
}

void GBookletCombo::display(int all)
{
    // Zero asks for an update only where the value has changed; any other argument always refills.
    if (all == 0 && !m_booklet->changedInEdit()) return;
    fill();
    m_combo.selectByData(m_booklet->value());
}

void GBookletCombo::onCommand()
{
    const int32_t data = m_combo.selectedData();
    m_booklet->setValue(data == -1 ? 0 : static_cast<int16_t>(data));
}

void GBookletCombo::refreshState() { setState(m_booklet->state()); }

void GBookletCombo::fill()
{
    m_combo.resetContent();
    GValueList choices;
    m_booklet->choices(choices);
    for (int16_t choice : choices) {
        RWWString text;
        // A choice whose string does not load gets no entry.
        if (GUIResources::loadString(GBookletFeature::choiceStringID(choice), text) > 0)
            m_combo.addStringWithData(text, choice);
    }
}
