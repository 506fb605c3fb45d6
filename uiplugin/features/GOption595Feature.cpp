/*
 * Keeps a value under its key while always reporting the hidden state.
 */
#include "uiplugin/features/GOption595Feature.h"

#include "engine/attributes/AttributeKeys.h"

GOption595Feature::GOption595Feature(GSheetModel* model) : GValueFeature(model, eAttr_HiddenOption595) { }

int16_t GOption595Feature::state() { return eState_Hidden; }
