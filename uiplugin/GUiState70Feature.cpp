/*
 * A plain value feature bound to the eAttr_UiState70 key.
 */
#include "uiplugin/GUiState70Feature.h"

#include "uiplugin/UiStateKeys.h"

GUiState70Feature::GUiState70Feature(GSheetModel* model) : GValueFeature(model, eAttr_UiState70) { }
