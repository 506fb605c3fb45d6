/*
 * Writes the media pool choice and has the model reconcile the other settings afterwards, while
 * its state follows the margin-adjusted media value.
 */
#include "uiplugin/features/GMediaPoolSelectFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GMediaPoolSelectFeature::GMediaPoolSelectFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_MediaPoolSelect711) { }

int16_t GMediaPoolSelectFeature::state()
{
    return uiStateValue(eAttr_MarginAdjustedMedia) != 0 ? eState_Disabled : eState_Enabled;
}

int GMediaPoolSelectFeature::setValue(int16_t value)
{
    // The result is kept from before the reconciliation, so it tells only how the write went.
    const int written = GValueFeature::setValue(value);
    model()->reconcileSettings();
    return written;
}
