/*
 * Keeps the alternate paper's source and media type in step with the first paper's. The
 * constructor copies them while the switch is off, and setValue copies them again when it is
 * turned on.
 */
#include "uiplugin/features/GDifferentPaperFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GDifferentPaperFeature::GDifferentPaperFeature(GSheetModel* model) : GValueFeature(model, eAttr_SeparateAlternatePages)
{
    if (value() == 0) copyFirstPaper();
}

void GDifferentPaperFeature::copyFirstPaper()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t source = 0;
    settings.getValue(eAttr_PaperSource, source);
    settings.setValue(eAttr_AlternatePaperSource, static_cast<int16_t>(source));
    RWCString media;
    // Without a media name for the first paper, the alternate name keeps what it had.
    if (settings.getString(eAttr_MediaTypeName, media)) settings.setString(eAttr_AlternateMediaTypeName, media);
}

int16_t GDifferentPaperFeature::state() { return uiStateValue(eAttr_UiPaperTab) != 0 ? eState_Hidden : eState_Enabled; }

int GDifferentPaperFeature::setValue(int16_t value)
{
    const int result = GValueFeature::setValue(value);
    // The copy follows the write of the switch, and only the result of that write is returned.
    if (value != 0) copyFirstPaper();
    return result;
}
