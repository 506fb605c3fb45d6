/*
 * Picks one of three vertical positions from the installed options.
 */
#include "uiplugin/features/GLayoutOffsetFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/sheet/GSheetModel.h"

int16_t GLayoutOffsetFeature::verticalOffset()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t first = 0, duplexUnit = 0, third = 0;
    settings.getValue(eAttr_PaperOptionInstalled, first);
    settings.getValue(eAttr_DuplexUnitInstalled, duplexUnit);
    settings.getValue(eAttr_SecondPaperOptionInstalled, third);
    // The key's presence is what counts, so back-side printing set to 0 still gives 46.
    const bool backSide = model()->configurationAccess().findValueAttribute(eAttr_PrintOnBackSide) != nullptr;
    if (first == 0 && duplexUnit == 0 && third == 0) return backSide ? 46 : 115;
    // Without back-side printing, a paper option alone gives 103, and a duplex unit of 1 gives 46.
    return duplexUnit == 1 || backSide ? 46 : 103;
}
