/*
 * Adds to a value feature a second document setting, the offer, which it only reads.
 */
#include "uiplugin/GEdgeToEdgeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/GSheetModel.h"

GEdgeToEdgeFeature::GEdgeToEdgeFeature(GSheetModel* model) : GValueFeature(model, eAttr_EdgeToEdge) { }

int16_t GEdgeToEdgeFeature::option444()
{
    int32_t stored = 0;
    model()->documentSettings().getValue(eAttr_EdgeToEdgeOffer, stored);
    return static_cast<int16_t>(stored);
}

int GEdgeToEdgeFeature::changedInEdit()
{
    // Either setting counts, so a changed offer alone also reports a change.
    return GValueFeature::changedInEdit() || model()->documentSettings().wasChanged(eAttr_EdgeToEdgeOffer);
}
