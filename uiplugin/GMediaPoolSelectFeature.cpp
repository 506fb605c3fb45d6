/*
 * Ties a stored choice to the margin-adjusted media setting, which disables the feature when it is
 * non-zero. Writes go through the base and are followed by a reconcile of the model's settings.
 */
#include "uiplugin/GMediaPoolSelectFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/GSheetModel.h"

GMediaPoolSelectFeature::GMediaPoolSelectFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_MediaPoolSelect711) { }

int16_t GMediaPoolSelectFeature::state()
{
    return storedValue(eAttr_MarginAdjustedMedia) != 0 ? eState_Disabled : eState_Enabled;
}

int GMediaPoolSelectFeature::setValue(int16_t value)
{
    // The write's result is kept, because the reconcile has to come after it.
    const int written = GValueFeature::setValue(value);
    model()->reconcileSettings();
    return written;
}

int16_t GMediaPoolSelectFeature::storedValue(int32_t key)
{
    int32_t stored = 0;
    model()->documentSettings().getValue(key, stored);
    return static_cast<int16_t>(stored);
}
