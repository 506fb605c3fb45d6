/*
 * Binds the generic value feature to the render option key.
 */
#include "uiplugin/features/GRenderOptionFeature.h"

#include "engine/attributes/AttributeKeys.h"

GRenderOptionFeature::GRenderOptionFeature(GSheetModel* model) : GValueFeature(model, eAttr_RenderOption585) { }
