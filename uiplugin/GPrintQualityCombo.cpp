/*
 * Offers the feature's print quality choices in a combo box and writes the selected one back.
 * Filling turns each choice into a string id and keeps the choice itself as entry data, which
 * display uses to find the entry again. Commands and binding use item 1, not item 0.
 */
#include "uiplugin/GPrintQualityCombo.h"

#include "uiplugin/GPrintQualityFeature.h"
#include "uiplugin/GStringIdTables.h"
#include "uiplugin/GUIResources.h"
#include "uiplugin/GValueList.h"

GPrintQualityCombo::GPrintQualityCombo(std::unique_ptr<GPrintQualityFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_quality(std::move(feature))
{ }

GPrintQualityCombo::~GPrintQualityCombo() = default;

UINT GPrintQualityCombo::displayStringOf(int16_t choice) { return GStringIdTables::stringIds12120(choice); }

void GPrintQualityCombo::fill()
{
    m_list.resetContent();
    GValueList choices;
    m_quality->choices(choices);
    for (int16_t choice : choices) {
        RWWString text;
        // A choice whose string does not load is left out, so display may be asked to select a
        // choice that has no entry.
        if (GUIResources::loadString(displayStringOf(choice), text) > 0) m_list.addStringWithData(text, choice);
    }
}

int GPrintQualityCombo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(1))
        return GDialogControl::handleMessage(message, wParam, lParam);
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    onCommand();
    return 1;
}

void GPrintQualityCombo::onAttach()
{
    m_list.bind(window(), static_cast<uint16_t>(itemId(1)));
    fill();
}

// Only the selection is set; the entries stay as the last fill left them.
void GPrintQualityCombo::display(int) { m_list.selectByData(m_quality->choice()); }

void GPrintQualityCombo::onCommand()
{
    const auto choice = static_cast<int16_t>(m_list.selectedData());
    // The feature takes the choice through a different setter while it is in its extended form, so
    // this test has to come before the write.
    if (m_quality->isExtended())
        m_quality->setExtendedChoice(choice);
    else
        m_quality->setChoice(choice);
}

void GPrintQualityCombo::refreshState() { setState(m_quality->state()); }
