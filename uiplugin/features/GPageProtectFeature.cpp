/*
 * Takes the offer from the printer configuration, not the document settings; the 0 it starts from
 * means hidden.
 */
#include "uiplugin/features/GPageProtectFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GPageProtectFeature::GPageProtectFeature(GSheetModel* model) : GValueFeature(model, eAttr_PageProtect) { }

int16_t GPageProtectFeature::state()
{
    int32_t offered = 0;
    model()->configurationAccess().getValue(eAttr_PageProtectOffered, offered);
    return offered == 0 ? eState_Hidden : eState_Enabled;
}
