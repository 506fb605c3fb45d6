/*
 * Ties one small integer setting to a three-state box: display reads the feature, onCommand writes
 * it and reads it back.
 */
#include "uiplugin/controls/GOption915Control.h"

#include "uiplugin/features/GOption915Feature.h"

GOption915Control::GOption915Control(std::unique_ptr<GOption915Feature> feature, const Item* items)
    : GCheckBoxControl(std::move(feature), items)
{ }

void GOption915Control::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    const int16_t value = valueFeature()->value();
    // Values 1 and 2 equal BST_CHECKED and BST_INDETERMINATE, so the cast suffices.
    setCheck(value == 1 || value == 2 ? static_cast<UINT>(value) : BST_UNCHECKED);
}

void GOption915Control::onCommand()
{
    const int16_t taken = checkState() == BST_CHECKED ? 1 : 0;
    valueFeature()->setValue(taken);
    if (valueFeature()->value() != taken) display(1);
}
