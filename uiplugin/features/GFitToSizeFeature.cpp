/*
 * Serves the fit-to-size controls from the document settings: the base class handles the main
 * switch, while the target paper and the scaling switch have keys of their own. The current paper
 * is only read here, to choose the string that names it.
 */
#include "uiplugin/features/GFitToSizeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

namespace {

constexpr uint16_t kCustomPaperString = 11616;
constexpr uint16_t kOtherPaperString = 11617;

// Searched from the front by paper code. The string numbers do not follow the order of the codes,
// so each pair has to be spelled out.
const struct {
    int16_t paper;
    uint16_t stringId;
} kPaperStrings[] = {{1, 11600}, {6, 11601}, {8, 11613}, {13, 11611}, {14, 11610}, {15, 11612}, {16, 11614},
    {17, 11602}, {21, 11606}, {22, 11605}, {23, 11604}, {27, 11603}, {39, 11609}, {40, 11608}, {41, 11615}};

}  // namespace

GFitToSizeFeature::GFitToSizeFeature(GSheetModel* model) : GValueFeature(model, eAttr_FitToSize) { }

int16_t GFitToSizeFeature::state() { return uiStateValue(eAttr_UiFitToSizeState); }

int GFitToSizeFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    // The paper itself counts too, because paperStringId depends on it.
    for (int32_t key : {int32_t(eAttr_FitToSize), int32_t(eAttr_FitToSizePaperSize), int32_t(eAttr_PaperSize)})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

int16_t GFitToSizeFeature::targetSize()
{
    int32_t code = 0;
    model()->documentSettings().getValue(eAttr_FitToSizePaperSize, code);
    return static_cast<int16_t>(code);
}

int GFitToSizeFeature::setTargetSize(int16_t code)
{
    return model()->documentSettings().setValue(eAttr_FitToSizePaperSize, code);
}

int GFitToSizeFeature::targetSwitch()
{
    int32_t flag = 0;
    model()->documentSettings().getValue(eAttr_FitToSizeTarget, flag);
    // Only 1 reads as on; another stored value, or an absent key, reads as 0.
    return flag == 1 ? 1 : 0;
}

int GFitToSizeFeature::setTargetSwitch(int flag)
{
    return model()->documentSettings().setValue(eAttr_FitToSizeTarget, static_cast<int16_t>(flag != 0 ? 1 : 0));
}

int16_t GFitToSizeFeature::currentPaperSize()
{
    int32_t code = 0;
    model()->documentSettings().getValue(eAttr_PaperSize, code);
    return static_cast<int16_t>(code);
}

uint32_t GFitToSizeFeature::enumerateSizes(GNTDriver::FormVisitor visitor, void* context)
{
    // A temporary paper size feature on the same model does the work, so both lists offer the same
    // sizes.
    return GPaperSizeFeature(model()).enumerateSizes(visitor, context);
}

uint16_t GFitToSizeFeature::paperStringId()
{
    const int16_t paper = currentPaperSize();
    // Custom codes are tested before the table. Otherwise paper 6, for example, gives 11601, and a
    // code that is not listed gives the string for other papers.
    if (GMeasurementUnits::isCustomSizeCode(paper)) return kCustomPaperString;
    for (const auto& entry : kPaperStrings)
        if (entry.paper == paper) return entry.stringId;
    return kOtherPaperString;
}
