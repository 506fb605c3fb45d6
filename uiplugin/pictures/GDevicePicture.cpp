/*
 * Ties the paper-source areas of the printer picture to document settings. The paper tab kept in
 * the UI state decides which of the two source keys is in use, so value() and setValue() must test
 * it the same way.
 */
#include "uiplugin/pictures/GDevicePicture.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

int GDevicePicture::changed()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : {int32_t(eAttr_PaperSource), int32_t(eAttr_AlternatePaperSource), int32_t(eAttr_UiPaperTab),
             int32_t(eAttr_LowerTrayInstalled), int32_t(eAttr_InputDeviceName), int32_t(eAttr_DuplexUnitInstalled),
             int32_t(eAttr_OutputDeviceName)})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

POINT GDevicePicture::spot(int16_t region)
{
    switch (region) {
    case 1:
        return {82, 126};
    // Region 3 has a mark but no area in hitTest(), so it can show as selected but can't be picked
    // by a click.
    case 3:
        return {42, 144};
    case 6:
        return {80, 78};
    default:
        return {0, 0};
    }
}

int16_t GDevicePicture::hitTest(int x, int y)
{
    const POINT at {x - origin().x, y - origin().y};
    const auto inside = [&at](int left, int top, int right, int bottom) {
        // Right and bottom edges are outside: with the origin at (10, 5), item point (38, 67)
        // becomes (28, 62) and hits source 6, while (122, 67) becomes x 112 and misses.
        return at.x >= left && at.x < right && at.y >= top && at.y < bottom;
    };
    if (inside(28, 62, 112, 86)) return 6;
    if (inside(28, 112, 112, 132)) return 1;
    return kNoRegion;
}

int16_t GDevicePicture::value()
{
    return uiStateValue(uiStateValue(eAttr_UiPaperTab) != 0 ? eAttr_AlternatePaperSource : eAttr_PaperSource);
}

void GDevicePicture::setValue(int16_t value)
{
    GSettingsAccess settings = model()->documentSettings();
    if (uiStateValue(eAttr_UiPaperTab) != 0) {
        settings.setValue(eAttr_AlternatePaperSource, value);
        return;
    }
    settings.setValue(eAttr_PaperSource, value);
    // While the pages share one source, the alternate key must follow the first.
    if (uiStateValue(eAttr_SeparateAlternatePages) == 0) settings.setValue(eAttr_AlternatePaperSource, value);
}
