/*
 * Gives the raster encoding key to the base class, which does the rest.
 */
#include "uiplugin/features/GKey297Feature.h"

#include "engine/attributes/AttributeKeys.h"

GKey297Feature::GKey297Feature(GSheetModel* model) : GValueFeature(model, eAttr_RasterEncoding) { }
