/*
 * Writes the default count and the fixed device entry as a pair and reconciles only once both are
 * stored; the result is the first write's.
 */
#include "uiplugin/features/GKey320Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GKey320Feature::GKey320Feature(GSheetModel* model) : GValueFeature(model, eAttr_PaperSourceDefaultCount) { }

int GKey320Feature::setValue(int16_t value)
{
    const int written = GValueFeature::setValue(value);
    model()->documentSettings().setValue(eAttr_FixedDeviceEntry, value == 1 ? 8 : 7);
    model()->reconcileSettings();
    return written;
}
