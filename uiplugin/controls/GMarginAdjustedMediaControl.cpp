/*
 * Passes the stored value straight through as the check state, then applies the feature's state.
 */
#include "uiplugin/controls/GMarginAdjustedMediaControl.h"

#include "uiplugin/features/GValueFeature.h"

void GMarginAdjustedMediaControl::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    setCheck(static_cast<UINT>(valueFeature()->value()));
    setState(valueFeature()->state());
}
