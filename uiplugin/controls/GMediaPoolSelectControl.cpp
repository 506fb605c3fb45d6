/*
 * Shows the stored value unconverted as the check state, then applies the feature's state.
 */
#include "uiplugin/controls/GMediaPoolSelectControl.h"

#include "uiplugin/features/GValueFeature.h"

void GMediaPoolSelectControl::display(int all)
{
    if (all == 0 && !valueFeature()->changedInEdit()) return;
    setCheck(static_cast<UINT>(valueFeature()->value()));
    setState(valueFeature()->state());
}
