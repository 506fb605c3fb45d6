/*
 * Ties resolution enhancement to the current resolution: its state comes from the UI state, a
 * resolution edit counts as a change of this feature, and the class is worked out by the print
 * quality's classify.
 */
#include "uiplugin/features/GResolutionEnhancementFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/features/GPrintQualityFeature.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GResolutionEnhancementFeature::GResolutionEnhancementFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_ResolutionEnhancement)
{ }

int16_t GResolutionEnhancementFeature::state() { return uiStateValue(eAttr_UiResolutionEnhancementState); }

int GResolutionEnhancementFeature::changedInEdit()
{
    if (GValueFeature::changedInEdit()) return 1;
    GSettingsAccess resolution = model()->documentSettings();
    if (!resolution.descend(eAttr_Resolution)) return 0;
    return resolution.wasChanged(eAttr_XResolution) || resolution.wasChanged(eAttr_YResolution) ||
            resolution.wasChanged(eAttr_BitsPerPixel)
        ? 1
        : 0;
}

int16_t GResolutionEnhancementFeature::qualityClass()
{
    // Zeros replace the triple's usual 600 x 600 x 1, so without a resolution composite nothing
    // matches and the class is 2.
    GPrintQualityFeature::Triple triple {0, 0, 0, 0};
    GSettingsAccess resolution = model()->documentSettings();
    if (resolution.descend(eAttr_Resolution)) {
        int32_t value = 0;
        resolution.getValue(eAttr_XResolution, value);
        triple.x = static_cast<uint16_t>(value);
        resolution.getValue(eAttr_YResolution, value);
        triple.y = static_cast<uint16_t>(value);
        resolution.getValue(eAttr_BitsPerPixel, value);
        triple.bits = static_cast<uint16_t>(value);
    }
    // The basic form ignores the dither kind, so 1200 x 1200 gives 1 at any depth.
    return GPrintQualityFeature::classify(triple, false);
}
