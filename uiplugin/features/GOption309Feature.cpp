/*
 * Binds the inherited value handling to the orientation option key.
 */
#include "uiplugin/features/GOption309Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption309Feature::GOption309Feature(GSheetModel* model) : GValueFeature(model, eAttr_OrientationOption309) { }
