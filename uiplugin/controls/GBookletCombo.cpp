/*
 * Rebuilds the list of booklet choices whenever the setting is shown and writes the picked entry
 * back; the item data carries the choice value that links list and feature.
 */
#include "uiplugin/controls/GBookletCombo.h"

#include "uiplugin/sheet/GValueList.h"

GBookletCombo::GBookletCombo(std::unique_ptr<GBookletFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 1), m_booklet(std::move(feature))
{ }

GBookletCombo::~GBookletCombo() = default;

void GBookletCombo::display(int all)
{
    if (all == 0 && !m_booklet->changedInEdit()) return;
    // Refilling empties the list and drops its selection, so it has to come before selectByData.
    fill();
    list().selectByData(m_booklet->value());
}

void GBookletCombo::onCommand()
{
    const int32_t data = list().selectedData();
    m_booklet->setValue(data == -1 ? 0 : static_cast<int16_t>(data));
}

void GBookletCombo::fill()
{
    list().resetContent();
    GValueList choices;
    m_booklet->choices(choices);
    for (int16_t choice : choices)
        addDisplayString(GBookletFeature::choiceStringID(choice), choice);
}
