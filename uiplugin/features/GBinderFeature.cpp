/*
 * Takes the feature's state directly from a UI state value instead of working it out here.
 */
#include "uiplugin/features/GBinderFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/UiStateKeys.h"

GBinderFeature::GBinderFeature(GSheetModel* model) : GValueFeature(model, eAttr_ThermalBinding) { }

int16_t GBinderFeature::state() { return uiStateValue(eAttr_UiBinderState); }
