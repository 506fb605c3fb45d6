/*
 * Fills a combo box from the feature's choices and moves the selected value between list and
 * feature. The feature keeps the position of the walk, so fill calls restart before the first
 * nextChoice.
 */
#include "uiplugin/controls/GChoiceComboControl.h"

#include "uiplugin/features/GChoiceListFeature.h"

GChoiceComboControl::GChoiceComboControl(std::unique_ptr<GChoiceListFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_choices(std::move(feature))
{ }

GChoiceComboControl::~GChoiceComboControl() = default;

void GChoiceComboControl::fill()
{
    list().resetContent();
    m_choices->restart();
    RWWString text;
    int16_t value = 0;
    while (m_choices->nextChoice(text, value))
        list().addStringWithData(text, value);
}

void GChoiceComboControl::display(int all)
{
    if (all == 0 && !m_choices->wasChanged()) return;
    // The refill clears the selection, so the stored value is selected afterwards.
    fill();
    list().selectByData(m_choices->value());
}

void GChoiceComboControl::onCommand() { m_choices->setValue(static_cast<int16_t>(list().selectedData())); }
