/*
 * Adds to the stored orientation what a change of it needs: swapping the duplex binding, looking
 * up the paper in a given orientation at the current resolution, and telling whether two angles
 * differ.
 */
#include "uiplugin/GOrientationFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/GSheetModel.h"

GOrientationFeature::GOrientationFeature(GSheetModel* model) : GValueFeature(model, eAttr_Orientation) { }

int GOrientationFeature::swapDuplexBinding()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t duplex = 0;
    settings.getValue(eAttr_Duplex, duplex);
    // Only 1 and 2 trade places; other values stay unwritten and answer 0.
    if (duplex != 1 && duplex != 2) return 0;
    return settings.setValue(eAttr_Duplex, duplex == 1 ? 2 : 1);
}

bool GOrientationFeature::rotationAvailable(int16_t orientation)
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t paper = 0;
    settings.getValue(eAttr_PaperSize, paper);
    uint16_t x = 0, y = 0, bits = 0;
    settings.currentResolution(x, y, bits);
    return model()->configurationAccess().findMedia(static_cast<int16_t>(paper), orientation, x, y) != nullptr;
}

bool GOrientationFeature::turned(int16_t from, int16_t to)
{
    // 270 counts as 90, so 90 to 270 is no turn, while 0 to 270 is one.
    const auto folded = [](int16_t orientation) { return orientation == 270 ? 90 : orientation; };
    return folded(from) != folded(to);
}
