/*
 * Adds the offer key to the edge-to-edge switch: option444 hands its value out, -1 included, and a
 * change to it counts as an edit.
 */
#include "uiplugin/features/GEdgeToEdgeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GEdgeToEdgeFeature::GEdgeToEdgeFeature(GSheetModel* model) : GValueFeature(model, eAttr_EdgeToEdge) { }

int16_t GEdgeToEdgeFeature::option444() { return uiStateValue(eAttr_EdgeToEdgeOffer); }

int GEdgeToEdgeFeature::changedInEdit()
{
    return GValueFeature::changedInEdit() || model()->documentSettings().wasChanged(eAttr_EdgeToEdgeOffer);
}
