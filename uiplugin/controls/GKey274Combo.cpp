/*
 * Offers the values 7 and 8 in a combo box and writes the selected one to the feature. Each value
 * travels as the entry's data, so display and onCommand work with values and do not depend on list
 * positions.
 */
#include "uiplugin/controls/GKey274Combo.h"

#include "uiplugin/sheet/GStringIdTables.h"
#include "uiplugin/features/GValueFeature.h"

namespace {

constexpr int16_t kEntryChoices[] = {7, 8};
constexpr int16_t kDefaultEntry = 7;

}  // namespace

GKey274Combo::GKey274Combo(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_valueFeature(std::move(feature))
{ }

GKey274Combo::~GKey274Combo() = default;

void GKey274Combo::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    // The list is rebuilt before selecting, because the value can be found only among entries
    // already present.
    fill();
    list().selectByData(m_valueFeature->value());
}

void GKey274Combo::onCommand()
{
    const int32_t data = list().selectedData();
    // Without a selection the data is -1, and 7 is written instead.
    m_valueFeature->setValue(data == -1 ? kDefaultEntry : static_cast<int16_t>(data));
}

void GKey274Combo::fill()
{
    list().resetContent();
    for (int16_t entry : kEntryChoices)
        addDisplayString(GStringIdTables::stringIds13000(entry), entry);
}
