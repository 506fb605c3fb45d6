/*
 * Binds the value feature to the watermark's page choice; a name that is missing or empty counts
 * as no watermark.
 */
#include "uiplugin/watermarks/GWatermarkOptionFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GWatermarkOptionFeature::GWatermarkOptionFeature(GSheetModel* model) : GValueFeature(model, eAttr_WatermarkPages) { }

bool GWatermarkOptionFeature::hasWatermarkName()
{
    RWWString name;
    return model()->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, name) && name.length() != 0;
}
