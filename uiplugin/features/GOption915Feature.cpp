/*
 * Tests the current paper before key 915 is cleared, since code 0 makes the range check use the
 * stored paper; a replacement is written straight to the settings, without the paper feature's
 * warning.
 */
#include "uiplugin/features/GOption915Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/sheet/GSheetModel.h"

GOption915Feature::GOption915Feature(GSheetModel* model) : GValueFeature(model, eAttr_RelaxedFormMatching) { }

int GOption915Feature::setValue(int16_t value)
{
    if (value == 0 && GPaperSizeFeature(model()).isOutsidePrintableRange(0)) {
        GSettingsAccess settings = model()->documentSettings();
        settings.setValue(eAttr_PaperSize, static_cast<int16_t>(model()->defaultPaperSize()));
        settings.setValue(eAttr_FitToSize, 0);
    }
    return GValueFeature::setValue(value);
}
