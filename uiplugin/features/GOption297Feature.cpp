/*
 * Binds the inherited value handling to the raster encoding key alone.
 */
#include "uiplugin/features/GOption297Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption297Feature::GOption297Feature(GSheetModel* model) : GValueFeature(model, eAttr_RasterEncoding) { }
