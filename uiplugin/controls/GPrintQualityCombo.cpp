/*
 * Fills a drop-down list with the choices its feature offers and attaches each choice's number to
 * its entry. Selecting and storing go by that number and not by the position in the list, so the
 * entries have to be filled in before a choice can be selected.
 */
#include "uiplugin/controls/GPrintQualityCombo.h"

#include "uiplugin/features/GPrintQualityFeature.h"
#include "uiplugin/sheet/GStringIdTables.h"
#include "uiplugin/sheet/GValueList.h"

GPrintQualityCombo::GPrintQualityCombo(std::unique_ptr<GPrintQualityFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 1), m_quality(std::move(feature))
{ }

GPrintQualityCombo::~GPrintQualityCombo() = default;

UINT GPrintQualityCombo::displayStringOf(int16_t choice) { return GStringIdTables::stringIds12120(choice); }

void GPrintQualityCombo::fill()
{
    list().resetContent();
    GValueList choices;
    m_quality->choices(choices);
    for (int16_t choice : choices)
        addDisplayString(displayStringOf(choice), choice);
}

void GPrintQualityCombo::display(int) { list().selectByData(m_quality->choice()); }

void GPrintQualityCombo::onCommand()
{
    const auto choice = static_cast<int16_t>(list().selectedData());
    // Reading uses one choice() for both forms; only writing has to pick the setter that fits.
    if (m_quality->isExtended())
        m_quality->setExtendedChoice(choice);
    else
        m_quality->setChoice(choice);
}
