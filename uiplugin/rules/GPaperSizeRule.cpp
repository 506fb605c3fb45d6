/*
 * Compares the paper with the fit to size target on every run. Equal sizes, or fit to size off,
 * leave the indicator as reset() left it.
 */
#include "uiplugin/rules/GPaperSizeRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GPaperSizeRule::reset()
{
    setMessage(eAttr_UiPaperSizeState, 0);
    clearState(eAttr_UiPaperSizeState);
}

void GPaperSizeRule::apply(const KeyList&, int)
{
    if (setting(eAttr_FitToSize) != 1 || setting(eAttr_PaperSize) == setting(eAttr_FitToSizePaperSize)) return;
    raiseState(eAttr_UiPaperSizeState, 1);
    setMessage(eAttr_UiPaperSizeState, 5301);
}
