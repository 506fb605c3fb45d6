/*
 * Binds the inherited value handling to the duplex unit key and reads the device query flag
 * through the UI state.
 */
#include "uiplugin/features/GOption308Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GOption308Feature::GOption308Feature(GSheetModel* model) : GValueFeature(model, eAttr_DuplexUnitInstalled) { }

int16_t GOption308Feature::option313() { return uiStateValue(eAttr_DeviceQueriesAvailable); }
