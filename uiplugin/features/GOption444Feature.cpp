/*
 * Binds the inherited value handling to the edge-to-edge offer key.
 */
#include "uiplugin/features/GOption444Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption444Feature::GOption444Feature(GSheetModel* model) : GValueFeature(model, eAttr_EdgeToEdgeOffer) { }
