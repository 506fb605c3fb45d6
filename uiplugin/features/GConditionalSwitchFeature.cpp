/*
 * Offers the whole-job copies switch according to the same availability key that GCollateFeature
 * writes.
 */
#include "uiplugin/features/GConditionalSwitchFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GConditionalSwitchFeature::GConditionalSwitchFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_WholeJobCopies) { }

int GConditionalSwitchFeature::isOffered()
{
    int32_t value = 0;
    model()->settingsOf(eAttr_CollationAvailable).getValue(eAttr_CollationAvailable, value);
    // A missing key reads as 0, so the switch is not offered.
    return value == 1 ? 1 : 0;
}
