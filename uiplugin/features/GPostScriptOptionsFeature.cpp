/*
 * Gives three PostScript settings their own getters and setters, each passing one key to the
 * multi-key base, which is constructed with the same three keys.
 */
#include "uiplugin/features/GPostScriptOptionsFeature.h"

#include "engine/attributes/AttributeKeys.h"

GPostScriptOptionsFeature::GPostScriptOptionsFeature(GSheetModel* model)
    : GMultiKeyFeature(model, {eAttr_PostScriptOption570, eAttr_PostScriptOption571, eAttr_PostScriptOption572})
{ }

int16_t GPostScriptOptionsFeature::option() { return valueOf(eAttr_PostScriptOption570); }

void GPostScriptOptionsFeature::setOption(int16_t option)
{
    setValueOf(eAttr_PostScriptOption570, option);
    // Written on every call, so moving from option 1 to 2 turns the table off again. This key is
    // not one of those given to the base.
    setValueOf(eAttr_AlternateTextTable, option == 1 ? 1 : 0);
}

int16_t GPostScriptOptionsFeature::value571() { return valueOf(eAttr_PostScriptOption571); }

void GPostScriptOptionsFeature::setValue571(int16_t value) { setValueOf(eAttr_PostScriptOption571, value); }

int16_t GPostScriptOptionsFeature::value572() { return valueOf(eAttr_PostScriptOption572); }

void GPostScriptOptionsFeature::setValue572(int16_t value) { setValueOf(eAttr_PostScriptOption572, value); }
