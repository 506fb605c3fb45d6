/*
 * Binds the inherited value handling to the dither mode key.
 */
#include "uiplugin/features/GOption910Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption910Feature::GOption910Feature(GSheetModel* model) : GValueFeature(model, eAttr_DitherMode) { }
