/*
 * Reads and writes the colour matching method through the base class and the intent directly in
 * the document settings.
 */
#include "uiplugin/features/GColorMatchingFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GColorMatchingFeature::GColorMatchingFeature(GSheetModel* model) : GValueFeature(model, eAttr_IcmMethod) { }

int16_t GColorMatchingFeature::state()
{
    int32_t enabled = 0;
    model()->documentSettings().getValue(eAttr_IcmEnabled, enabled);
    // Enabled only at exactly 1, so a missing key hides the feature too.
    return enabled == 1 ? eState_Enabled : eState_Hidden;
}

int GColorMatchingFeature::changedInEdit()
{
    return GValueFeature::changedInEdit() || model()->documentSettings().wasChanged(eAttr_IcmIntent) ? 1 : 0;
}

int16_t GColorMatchingFeature::intent()
{
    int32_t value = 0;
    model()->documentSettings().getValue(eAttr_IcmIntent, value);
    return static_cast<int16_t>(value);
}

int GColorMatchingFeature::setIntent(int16_t intent)
{
    // Rejected rather than clamped: 4 leaves the stored intent as it was.
    if (intent < 0 || intent > 3) return 0;
    return model()->documentSettings().setValue(eAttr_IcmIntent, intent);
}
