/*
 * Recomputes the fit-to-size indicator on each pass from the layout and scaling settings, after
 * reset has cleared the last reason.
 */
#include "uiplugin/rules/GSizeLayoutRule2.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GSizeLayoutRule2::reset()
{
    setMessage(eAttr_UiFitToSizeState, 0);
    clearState(eAttr_UiFitToSizeState);
}

void GSizeLayoutRule2::apply(const KeyList&, int)
{
    int16_t reason = 0;
    // The order ranks the reasons: a booklet with 1 page per sheet at 80 percent reports 5115. The
    // fallbacks 1 and 100 keep missing keys from counting as set.
    if (setting(eAttr_PagesPerSheet, 1) != 1)
        reason = 5109;
    else if (setting(eAttr_Booklet) != 0)
        reason = 5115;
    else if (setting(eAttr_ScalePercent, 100) != 100)
        reason = 5108;
    if (reason == 0) return;
    raiseState(eAttr_UiFitToSizeState, 1);
    setMessage(eAttr_UiFitToSizeState, reason);
}
