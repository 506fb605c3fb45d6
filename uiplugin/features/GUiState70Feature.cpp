/*
 * Binds the inherited value access to a UI-state key, adding nothing else.
 */
#include "uiplugin/features/GUiState70Feature.h"

#include "uiplugin/sheet/UiStateKeys.h"

GUiState70Feature::GUiState70Feature(GSheetModel* model) : GValueFeature(model, eAttr_UiState70) { }
