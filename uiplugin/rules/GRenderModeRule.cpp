/*
 * Runs on each pass whatever changed, since apply looks at the render mode itself after reset has
 * cleared the indicator.
 */
#include "uiplugin/rules/GRenderModeRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GRenderModeRule::reset()
{
    setMessage(eAttr_UiRenderModeState, 0);
    clearState(eAttr_UiRenderModeState);
}

void GRenderModeRule::apply(const KeyList&, int)
{
    // A missing render mode reads as 0 and so leaves everything alone.
    if (setting(eAttr_RenderMode) != 3) return;
    raiseState(eAttr_UiRenderModeState, 1);
    setMessage(eAttr_UiRenderModeState, 5153);
    setSetting(eAttr_RenderModeOption220, 0);
    setSetting(eAttr_AlternateTextTable, 0);
}
