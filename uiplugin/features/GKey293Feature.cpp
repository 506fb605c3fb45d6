/*
 * Ties the alternate text table to its key and takes its state from the render mode's UI state.
 */
#include "uiplugin/features/GKey293Feature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/UiStateKeys.h"

GKey293Feature::GKey293Feature(GSheetModel* model) : GValueFeature(model, eAttr_AlternateTextTable) { }

int16_t GKey293Feature::state() { return uiStateValue(eAttr_UiRenderModeState); }
