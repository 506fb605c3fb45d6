/*
 * Works out both controls afresh in evaluate(), which reset() runs unconditionally and apply()
 * only when one of the two choices changed. States and messages are cleared first, so a block from
 * the previous choice does not linger.
 */
#include "uiplugin/rules/GHoldKeyRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GHoldKeyRule::evaluate()
{
    clearState(eAttr_UiMediaPoolSelectState);
    clearState(eAttr_UiMarginMediaState);
    setMessage(eAttr_UiMediaPoolSelectState, 0);
    setMessage(eAttr_UiMarginMediaState, 0);
    // Key 711 is tested first: if both are set, only the other choice's control is disabled.
    if (setting(eAttr_MediaPoolSelect711) != 0) {
        setMessage(eAttr_UiMarginMediaState, 5162);
        raiseState(eAttr_UiMarginMediaState, 1);
    } else if (setting(eAttr_MarginAdjustedMedia) != 0) {
        setMessage(eAttr_UiMediaPoolSelectState, 5161);
        raiseState(eAttr_UiMediaPoolSelectState, 1);
    }
}

void GHoldKeyRule::reset()
{
    setMessage(eAttr_UiMediaPoolSelectState, 0);
    setMessage(eAttr_UiMarginMediaState, 0);
    clearState(eAttr_UiMediaPoolSelectState);
    evaluate();
}

void GHoldKeyRule::apply(const KeyList& changed, int)
{
    if (contains(changed, eAttr_MarginAdjustedMedia) || contains(changed, eAttr_MediaPoolSelect711)) evaluate();
}
