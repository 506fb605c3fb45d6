#include "uiplugin/rules/GBackSidePrintingRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GBackSidePrintingRule::reset()
{
    setMessage(eAttr_UiBackSideState, 0);
    setMessage(eAttr_UiBackSideOptionState, 0);
    clearState(eAttr_UiBackSideState);
    clearState(eAttr_UiBackSideOptionState);
}

void GBackSidePrintingRule::apply(const KeyList&, int)
{
    // Whether the backs may be printed by hand is the printer's option, not
    // the document's: the rule hides the box and leaves the option alone.
    raiseState(eAttr_UiBackSideState, 2);
    raiseState(eAttr_UiBackSideOptionState, 2);
}
