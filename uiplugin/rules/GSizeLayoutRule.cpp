/*
 * Recomputes the layout indicator on each pass from the settings alone, ignoring which keys
 * changed.
 */
#include "uiplugin/rules/GSizeLayoutRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GSizeLayoutRule::reset()
{
    setMessage(eAttr_UiSizeLayoutState, 0);
    clearState(eAttr_UiSizeLayoutState);
}

void GSizeLayoutRule::apply(const KeyList&, int)
{
    int16_t reason = 0;
    // The first reason wins: 2 pages per sheet with a booklet gives 5109, not 5115. A missing key
    // counts as 1 page.
    if (setting(eAttr_PagesPerSheet, 1) != 1)
        reason = 5109;
    else if (setting(eAttr_Booklet) != 0)
        reason = 5115;
    else if (setting(eAttr_FitToSize) == 1)
        reason = 5135;
    if (reason == 0) return;
    raiseState(eAttr_UiSizeLayoutState, 1);
    setMessage(eAttr_UiSizeLayoutState, reason);
}
