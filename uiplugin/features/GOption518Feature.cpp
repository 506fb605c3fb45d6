/*
 * Binds the inherited value handling to the black-and-white key alone.
 */
#include "uiplugin/features/GOption518Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption518Feature::GOption518Feature(GSheetModel* model) : GValueFeature(model, eAttr_BlackAndWhiteOnly) { }
