/*
 * Turns the model's access flags into the read-only indicator on every run: zero clears the state,
 * any other value raises it to 1 with message 5137.
 */
#include "uiplugin/rules/GConflict5137Rule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GConflict5137Rule::reset()
{
    setMessage(eAttr_UiReadOnlySheet, 0);
    clearState(eAttr_UiReadOnlySheet);
}

void GConflict5137Rule::apply(const KeyList&, int)
{
    if (model()->accessFlags() == 0) {
        clearState(eAttr_UiReadOnlySheet);
        return;
    }
    raiseState(eAttr_UiReadOnlySheet, 1);
    setMessage(eAttr_UiReadOnlySheet, 5137);
}
