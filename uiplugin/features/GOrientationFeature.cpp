/*
 * Answers questions about a change of orientation and adjusts the duplex binding for it. turned()
 * and swapDuplexBinding() do not call each other, so a caller has to test the turn before it asks
 * for the swap.
 */
#include "uiplugin/features/GOrientationFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "uiplugin/sheet/GSheetModel.h"

GOrientationFeature::GOrientationFeature(GSheetModel* model) : GValueFeature(model, eAttr_Orientation) { }

int GOrientationFeature::swapDuplexBinding()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t duplex = 0;
    settings.getValue(eAttr_Duplex, duplex);
    if (duplex != 1 && duplex != 2) return 0;
    return settings.setValue(eAttr_Duplex, duplex == 1 ? 2 : 1);
}

bool GOrientationFeature::rotationAvailable(int16_t orientation)
{
    int32_t paper = 0;
    model()->documentSettings().getValue(eAttr_PaperSize, paper);
    const uint16_t resolution = model()->squareResolution();
    return !model()->configurationAccess().findMedia(static_cast<int16_t>(paper), orientation, resolution).isNil();
}

bool GOrientationFeature::turned(int16_t from, int16_t to)
{
    // Folding 270 to 90 makes 90 to 270 compare equal, while 0 to 180 stays a turn.
    const auto folded = [](int16_t orientation) { return orientation == 270 ? 90 : orientation; };
    return folded(from) != folded(to);
}
