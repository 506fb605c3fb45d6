/*
 * Binds the grayscale output key to the base class's reading and writing.
 */
#include "uiplugin/features/GKey277Feature.h"

#include "engine/attributes/AttributeKeys.h"

GKey277Feature::GKey277Feature(GSheetModel* model) : GValueFeature(model, eAttr_GrayscaleOutput) { }
