/*
 * Keeps the availability of collation in step with the collation setting whenever that is written.
 */
#include "uiplugin/features/GCollateFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GCollateFeature::GCollateFeature(GSheetModel* model) : GValueFeature(model, eAttr_Collate) { }

int GCollateFeature::setValue(int16_t value)
{
    // Only 1 makes collation available: a value of 2 stores 0 here, yet still goes unchanged to
    // the collation key.
    model()->settingsOf(eAttr_CollationAvailable).setValue(eAttr_CollationAvailable, value == 1 ? 1 : 0);
    return GValueFeature::setValue(value);
}

bool GCollateFeature::collateShown()
{
    int32_t shown = 0;
    model()->settingsOf(eAttr_CollationAvailable).getValue(eAttr_CollationAvailable, shown);
    return shown == 1;
}
