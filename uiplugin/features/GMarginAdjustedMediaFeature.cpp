/*
 * Stores the margin-adjusted media choice and then reconciles, so that the new value is taken into
 * account.
 */
#include "uiplugin/features/GMarginAdjustedMediaFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GMarginAdjustedMediaFeature::GMarginAdjustedMediaFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_MarginAdjustedMedia)
{ }

int16_t GMarginAdjustedMediaFeature::state()
{
    // The control stays visible while the other option is set; an absent key reads as 0 and leaves
    // it enabled.
    return uiStateValue(eAttr_MediaPoolSelect711) != 0 ? eState_Disabled : eState_Enabled;
}

int GMarginAdjustedMediaFeature::setValue(int16_t value)
{
    const int written = GValueFeature::setValue(value);
    model()->reconcileSettings();
    return written;
}
