/*
 * Handles the print scale as a ranged percentage and works out the percentage that fits one paper
 * size onto another. The fit calculation looks up both media in the configuration, compares their
 * paper sizes and takes the tighter ratio; a medium that is not found yields 100.
 */
#include "uiplugin/features/GScaleFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GMedia.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <algorithm>

namespace {

constexpr int16_t kFullScale = 100;

}  // namespace

GScaleFeature::GScaleFeature(GSheetModel* model)
    : GValueRangeFeature(model, eAttr_ScalePercent, SettingsTree::scaleRange)
{ }

int16_t GScaleFeature::state() { return uiStateValue(eAttr_UiSizeLayoutState); }

int GScaleFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : {int32_t(eAttr_ScalePercent), int32_t(eAttr_FitToSize), int32_t(eAttr_FitToSizeTarget),
             int32_t(eAttr_FitToSizePaperSize)})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

int GScaleFeature::fitToSizeOn()
{
    int32_t fit = 0;
    model()->documentSettings().getValue(eAttr_FitToSize, fit);
    return fit == 1 ? 1 : 0;
}

int16_t GScaleFeature::fitPercentage()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t paper = 0, target = 0, orientation = 0, fit = 0;
    settings.getValue(eAttr_PaperSize, paper);
    settings.getValue(eAttr_FitToSizePaperSize, target);
    settings.getValue(eAttr_Orientation, orientation);
    settings.getValue(eAttr_FitToSizeTarget, fit);
    // With this setting at 0 the result is 100 and no media are looked up.
    if (fit == 0) return kFullScale;
    // Both at the sheet's media resolution; each handle keeps its medium,
    // also when both are custom sizes the sheet model makes one by one.
    const uint16_t resolution = model()->squareResolution();
    GSettingsAccess configuration = model()->configurationAccess();
    const MHandle<GMedia> from = configuration.findMedia(static_cast<int16_t>(paper), orientation, resolution);
    const MHandle<GMedia> to = configuration.findMedia(static_cast<int16_t>(target), orientation, resolution);
    if (!from || !to) return kFullScale;
    const GPoint a = from->paperSize(), b = to->paperSize();
    // Guards the divisions below against a zero or negative width or height.
    if (a.x() <= 0 || a.y() <= 0 || b.x() <= 0 || b.y() <= 0) return kFullScale;
    // Widened to 64 bits before multiplying so the product cannot overflow. A 5000 x 7000 sheet
    // onto 4000 x 6300 gives 80 across and 90 down, so 80 is returned.
    const int64_t across = int64_t {b.x()} * 100 / a.x();
    const int64_t down = int64_t {b.y()} * 100 / a.y();
    // The smaller ratio keeps both dimensions within the target, and the clamp keeps the 16-bit
    // cast in range.
    return static_cast<int16_t>(std::clamp<int64_t>(std::min(across, down), 0, INT16_MAX));
}
