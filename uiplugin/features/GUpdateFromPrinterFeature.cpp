/*
 * Binds the inherited value access to the device-queries key, adding nothing else.
 */
#include "uiplugin/features/GUpdateFromPrinterFeature.h"

#include "engine/attributes/AttributeKeys.h"

GUpdateFromPrinterFeature::GUpdateFromPrinterFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_DeviceQueriesAvailable)
{ }
