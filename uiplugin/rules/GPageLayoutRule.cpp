/*
 * Checks three settings on every run and reports the first that rules out a page layout; scale 80
 * together with a booklet gives 5108, not 5115.
 */
#include "uiplugin/rules/GPageLayoutRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GPageLayoutRule::reset()
{
    setMessage(eAttr_UiPageLayoutState, 0);
    clearState(eAttr_UiPageLayoutState);
}

void GPageLayoutRule::apply(const KeyList&, int)
{
    int16_t reason = 0;
    if (setting(eAttr_ScalePercent, 100) != 100)
        reason = 5108;
    else if (setting(eAttr_Booklet) != 0)
        reason = 5115;
    else if (setting(eAttr_FitToSize) == 1)
        reason = 5135;
    // Without a reason the indicator is left untouched; reset() is what clears it.
    if (reason == 0) return;
    raiseState(eAttr_UiPageLayoutState, 1);
    setMessage(eAttr_UiPageLayoutState, reason);
}
