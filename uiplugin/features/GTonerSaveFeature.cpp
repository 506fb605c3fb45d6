/*
 * Binds the inherited value access to the toner-save setting; the control's state is read from its
 * own UI-state key instead.
 */
#include "uiplugin/features/GTonerSaveFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/UiStateKeys.h"

GTonerSaveFeature::GTonerSaveFeature(GSheetModel* model) : GValueFeature(model, eAttr_TonerSave) { }

int16_t GTonerSaveFeature::state() { return uiStateValue(eAttr_UiTonerSaveState); }
