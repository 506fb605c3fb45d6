/*
 * Binds a value feature to the duplex unit key and also reads the device queries key, narrowed to
 * 16 bits.
 */
#include "uiplugin/GOption308Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/GSheetModel.h"

GOption308Feature::GOption308Feature(GSheetModel* model) : GValueFeature(model, eAttr_DuplexUnitInstalled) { }

int16_t GOption308Feature::option313()
{
    int32_t stored = 0;
    model()->documentSettings().getValue(eAttr_DeviceQueriesAvailable, stored);
    return static_cast<int16_t>(stored);
}
