/*
 * Exposes the back-side setting as a single value whose state comes from the UI state.
 */
#include "uiplugin/features/GPrintOnBackSideFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GPrintOnBackSideFeature::GPrintOnBackSideFeature(GSheetModel* model) : GValueFeature(model, eAttr_PrintOnBackSide) { }

int16_t GPrintOnBackSideFeature::state() { return uiStateValue(eAttr_UiBackSideState); }

int GPrintOnBackSideFeature::setValue(int16_t value)
{
    const int written = GValueFeature::setValue(value);
    // Runs after the write so that reconciliation works on the new value; the write's own result
    // is returned.
    model()->reconcileSettings();
    return written;
}
