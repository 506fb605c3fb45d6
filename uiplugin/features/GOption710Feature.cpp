/*
 * Binds the inherited value handling to the page order key.
 */
#include "uiplugin/features/GOption710Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption710Feature::GOption710Feature(GSheetModel* model) : GValueFeature(model, eAttr_ReversePageOrder) { }
