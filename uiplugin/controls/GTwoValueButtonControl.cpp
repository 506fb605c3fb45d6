/*
 * Maps a check box to two caller-chosen values of a setting.
 */
#include "uiplugin/controls/GTwoValueButtonControl.h"

#include "uiplugin/features/GValueFeature.h"

GTwoValueButtonControl::GTwoValueButtonControl(
    std::unique_ptr<GValueFeature> feature, const Item* items, int16_t checked, int16_t unchecked)
    : GCheckBoxControl(std::move(feature), items), m_checked(checked), m_unchecked(unchecked)
{ }

void GTwoValueButtonControl::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    // A setting that holds neither value shows as cleared, and stays as it is until onCommand
    // writes one of the two.
    setCheck(valueFeature()->value() == m_checked ? BST_CHECKED : BST_UNCHECKED);
}

void GTwoValueButtonControl::onCommand()
{
    valueFeature()->setValue(checkState() == BST_CHECKED ? m_checked : m_unchecked);
}
