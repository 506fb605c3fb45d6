/*
 * Binds the inherited value access to the staple setting, while the control's state comes from a
 * separate UI-state key.
 */
#include "uiplugin/features/GStapleFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/UiStateKeys.h"

GStapleFeature::GStapleFeature(GSheetModel* model) : GValueFeature(model, eAttr_Staple) { }

int16_t GStapleFeature::state() { return uiStateValue(eAttr_UiStapleState); }
