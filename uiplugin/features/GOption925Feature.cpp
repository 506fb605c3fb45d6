/*
 * Binds the inherited value handling to one key, overriding nothing.
 */
#include "uiplugin/features/GOption925Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption925Feature::GOption925Feature(GSheetModel* model) : GValueFeature(model, eAttr_AmountSwitchOption) { }
