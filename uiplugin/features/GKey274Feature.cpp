/*
 * Stores the fixed device entry first and reconciles afterwards, so that the reconciliation works
 * on the new value.
 */
#include "uiplugin/features/GKey274Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GKey274Feature::GKey274Feature(GSheetModel* model) : GValueFeature(model, eAttr_FixedDeviceEntry) { }

int GKey274Feature::setValue(int16_t value)
{
    const int written = GValueFeature::setValue(value);
    model()->reconcileSettings();
    return written;
}
